#include "protocol/LeituraJson.h"

#include "platform/Texto.h"
#include "protocol/Leitura.h"

namespace zelq {

TObjetoJson LeituraEmJson(double peso, const std::string& resposta, const std::string& modelo) {
    const TStatusBalanca estado = EstadoDaLeitura(peso);
    TObjetoJson json;
    json.Numero("peso", peso)
        .Texto("resposta", BytesEmHex(resposta, ""))
        .Texto("estado", NomeDoEstado(estado))
        .Texto("status", TextoDoEstado(estado))
        .Texto("modelo", modelo);
    return json;
}

} // namespace zelq
