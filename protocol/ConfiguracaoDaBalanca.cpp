/*
 * Passes the settings through the component's setters in turn; a throw midway leaves the earlier
 * ones applied.
 */
#include "protocol/ConfiguracaoDaBalanca.h"

#include "device/ZelqDevice.h"
#include "protocol/ZelqBAL.h"

namespace zelq {

void AplicarConfiguracao(const TConfiguracaoDaBalanca& cfg, TZelqBAL& bal) {
    bal.SetModelo(cfg.modelo);
    bal.SetPorta(cfg.porta);
    bal.Device()->SetLinha(cfg.linha);
    bal.SetPausaDoPedido(cfg.pausa);
}

} // namespace zelq
