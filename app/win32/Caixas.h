// As caixas de mensagem do Windows (MessageBoxW, donas da janela principal) e o
// id da janela principal que a PcScale recebe.
#pragma once

#include <windows.h>

namespace zelq {

void InstalarCaixasDoWindows();
void DefinirJanelaPrincipal(HWND janela);
HWND JanelaPrincipal();

} // namespace zelq
