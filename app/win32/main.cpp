// Partida do Testador de Balanças ZELQ no Windows: não recebe argumentos nem lê
// variáveis, como a do Linux.
#include "app/win32/Caixas.h"
#include "app/win32/Controles.h"
#include "app/win32/DialogoDaBalanca.h"
#include "app/win32/JanelaPrincipal.h"
#include "app/win32/TemporizadorWin32.h"
#include "janela/PartidaDaJanela.h"
#include "platform/Mensagens.h"

#include <windows.h>

#include <commctrl.h>

int main() {
    using namespace zelq;
    INITCOMMONCONTROLSEX controles{sizeof controles, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                                         ICC_TAB_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controles);
    TPecasDaJanela pecas;
    CaixasDoWindows(pecas);
    // Has to be set before the window is built, because the constructor of TJanelaPrincipal
    // already creates a timer.
    pecas.relogio = &ArmadorWin32();
    pecas.abrirDialogo = [] { AbrirDialogoDaBalanca(JanelaPrincipal()); };
    const TPartidaDaJanela partida(pecas);

    int saida = 0;
    ExecutarProtegido([&saida] {
        // Lives inside the protected block, so it is destroyed before partida and pecas, even when
        // an exception ends the loop.
        TJanelaPrincipal principal;
        principal.Mostrar(SW_SHOWNORMAL);
        MSG msg;
        BOOL r;
        while ((r = ::GetMessageW(&msg, nullptr, 0, 0)) != 0 && r != -1) {
            // Janela is null after WM_DESTROY, while messages may still be waiting ahead of
            // WM_QUIT.
            if (principal.Janela() &&
                ::TranslateAcceleratorW(principal.Janela(), principal.Atalhos(), &msg))
                continue;
            if (TratarTeclado(msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // GetMessage gives 0 for WM_QUIT, whose wParam is the code passed to PostQuitMessage, and
        // -1 for an error, which becomes exit code 1.
        saida = r == 0 ? static_cast<int>(msg.wParam) : 1;
    });
    return saida;
}
