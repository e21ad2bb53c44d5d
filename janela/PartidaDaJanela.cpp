/*
 * Connects the window's pieces to process-wide hooks for as long as the object lives.
 */
#include "janela/PartidaDaJanela.h"

#include "scale/uBalancaSerial.h"

namespace zelq {

TPartidaDaJanela::TPartidaDaJanela(const TPecasDaJanela& pecas) {
    DefinirExibidorPadrao(pecas.caixas);
    DefinirIdJanelaPrincipal(pecas.janelaPrincipal);
    InstalarArmadorDeTemporizadores(pecas.relogio);
    TBalancaSerial::DefinirDialogo(pecas.abrirDialogo);
}

// Clears the hooks in reverse order of installation, so none keeps pointing at pieces about to go
// away.
TPartidaDaJanela::~TPartidaDaJanela() {
    TBalancaSerial::DefinirDialogo({});
    InstalarArmadorDeTemporizadores(nullptr);
    DefinirIdJanelaPrincipal({});
    DefinirExibidorPadrao(nullptr);
}

} // namespace zelq
