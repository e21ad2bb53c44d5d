/*
 * Shows the program's messages as Windows message boxes and supplies the start-up pieces with that
 * displayer and a way to get the main window's handle. The handle sits in gPrincipal and is read
 * at each request, so it may be set after CaixasDoWindows.
 */
#include "app/win32/Caixas.h"

#include "janela/PartidaDaJanela.h"
#include "platform/Mensagens.h"
#include "platform/win32/Largo.h"

namespace zelq {

namespace {

HWND gPrincipal = nullptr;

class TExibidorWindows : public IExibidorMensagens {
public:
    void Exibir(const TMensagem& msg) override {
        UINT icone = 0;
        if (msg.Icone == TIconeMensagem::Aviso)
            icone = MB_ICONWARNING;
        else if (msg.Icone == TIconeMensagem::Erro)
            icone = MB_ICONERROR;
        // Dona da janela ativa deste programa (o diálogo, se aberto), senão da principal.
        HWND dona = ::GetActiveWindow();
        // GetActiveWindow sees windows of the calling thread only and gives null when none is
        // active.
        if (!dona)
            dona = gPrincipal;
        ::MessageBoxW(dona, Largo(msg.Texto).c_str(), Largo(msg.Titulo).c_str(), MB_OK | icone);
    }
};

TExibidorWindows gExibidor;

} // namespace

void CaixasDoWindows(TPecasDaJanela& pecas) {
    pecas.caixas = &gExibidor;
    pecas.janelaPrincipal = [] { return reinterpret_cast<uintptr_t>(gPrincipal); };
}

void DefinirJanelaPrincipal(HWND janela) {
    gPrincipal = janela;
}

HWND JanelaPrincipal() {
    return gPrincipal;
}

} // namespace zelq
