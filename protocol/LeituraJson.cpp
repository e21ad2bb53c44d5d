/*
 * Writes a reading as a JSON object whose "peso" takes l.lido, not l.peso, so a failed reading
 * shows its code instead of a 0 that looks like a weight.
 */
#include "protocol/LeituraJson.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"
#include "protocol/Leitura.h"

namespace zelq {

TObjetoJson LeituraEmJson(const TLeitura& l) {
    TObjetoJson json;
    json.Numero("peso", l.lido)
        .Texto("resposta", BytesEmHex(l.resposta, ""))
        .Texto("estado", NomeDoEstado(l.estado))
        .Texto("status", TextoDoEstado(l.estado))
        .Texto("modelo", l.modelo)
        .Inteiro("leitura", static_cast<int64_t>(l.numero))
        .Texto("lido_em", DataUtc(l.quando));
    return json;
}

} // namespace zelq
