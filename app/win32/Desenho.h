// O desenho de uma janela (janela/DesenhoDaJanela) em controles do Win32: todos
// filhos da janela, nas medidas do desenho (escaladas pelo dpi), criados na ordem
// dele, que é a do Tab. Um painel não vira controle.
#pragma once

#include "janela/DesenhoDaJanela.h"

#include <windows.h>

#include <map>

namespace zelq {

// Um controle do tipo dado; nulo para um painel. As listas saem vazias.
HWND DesenharControle(HWND pai, TTipoDeControle tipo, int x, int y, int largura, int altura,
                      const char* legenda, bool noTab, int id);

// idDo(nome): o id do controle (0 para quem ninguém procura).
template <class TNome, class TIds>
std::map<TNome, HWND> Desenhar(HWND janela, const TDesenho<TNome>& d, TIds idDo) {
    std::map<TNome, HWND> feitos;
    for (const TControleNoDesenho<TNome>& c : d.controles)
        if (HWND h = DesenharControle(janela, c.tipo, c.x, c.y, c.largura, c.altura, c.legenda,
                                      c.tab >= 0, idDo(c.nome)))
            feitos[c.nome] = h;
    return feitos;
}

} // namespace zelq
