// As caixas de mensagem do Windows (MessageBoxW, donas da janela principal) e o
// id da janela principal que a PcScale recebe.
#pragma once

#include <windows.h>

namespace zelq {

struct TPecasDaJanela;

// As caixas do Windows e o id da janela principal, nas peças da partida da janela.
void CaixasDoWindows(TPecasDaJanela& pecas);
void DefinirJanelaPrincipal(HWND janela);
HWND JanelaPrincipal();

} // namespace zelq
