// O diálogo modal "Configuração da balança" no Win32: desenha as listas das
// regras do diálogo (janela/RegrasDoDialogo), lê o ZELQ.INI a cada abertura e
// grava as escolhas com "Ok".
#pragma once

#include <windows.h>

namespace zelq {

// Abre sobre o dono e espera o operador; um erro ao ler ou gravar sai daqui.
void AbrirDialogoDaBalanca(HWND dono);

} // namespace zelq
