// O que o diálogo "Configuração da balança" faz, fora o desenho: as listas, o que
// vem escolhido de início, a leitura do ZELQ.INI nas escolhas e a gravação delas.
// Sem toolkit: o diálogo do Qt e o do Win32 só desenham as listas daqui.
#pragma once

#include "settings/uCfgBalanca.h"

#include <array>
#include <string>
#include <vector>

namespace zelq {

struct TItemDaLista {
    std::string texto;
    std::string dica; // a descrição de uma porta desta máquina; vazio nas demais
};

struct TListaDoDialogo {
    std::vector<TItemDaLista> itens;
    int escolhido = -1; // -1: nada escolhido

    // O texto escolhido; vazio sem escolha.
    std::string Escolhido() const;
    // Escolhe a primeira entrada igual ao texto, sem diferença de caixa; sem
    // igual, nada fica escolhido.
    void Escolher(const std::string& texto);
    int Indice(const std::string& texto) const;
};

struct TListasDoDialogo {
    TListaDoDialogo modelo, porta, bps, bits, paridade, stop;

    // As seis na ordem do Tab: quem desenha as percorre junto com os seus controles.
    std::array<TListaDoDialogo*, 6> Todas() {
        return {&modelo, &porta, &bps, &bits, &paridade, &stop};
    }
};

class TRegrasDoDialogo {
public:
    // As listas de um diálogo recém-criado, antes de ler o arquivo.
    static TListasDoDialogo ListasIniciais();
    // Lê o ZELQ.INI (completando as chaves que faltam) nas listas, com as escolhas
    // dele: um valor guardado que não está na lista (a porta COM10, 250000 bps, um
    // modelo escrito de outro jeito) entra no fim dela, e depois da porta, as portas
    // desta máquina que nenhum COMn já alcança, lidas agora. Um valor que não se lê
    // mostra o padrão desta execução (o aviso sai na ativação).
    TListasDoDialogo& Carregar();
    // As listas da última leitura; quem desenha põe nelas as escolhas do operador.
    TListasDoDialogo& Listas() { return fListas; }
    // Grava as escolhas no ZELQ.INI (o OK); falha lança. Cada lista em que o
    // operador não mexeu grava os bytes lidos (um nome que não é UTF-8 não vira
    // U+FFFD, "even" não vira "Even", um STOP_BITS=3 avisado fica 3).
    void Gravar();

private:
    TCfgBalanca fCfg;
    TListasDoDialogo fListas = ListasIniciais();
    // A entrada escolhida na leitura, na ordem de Todas().
    std::array<int, 6> fEscolhidosLidos{-1, -1, -1, -1, -1, -1};
};

} // namespace zelq
