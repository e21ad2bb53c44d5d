// Uma leitura da balança em JSON, igual em todo programa que a entrega: o
// zelq-ler --json, as respostas e os eventos do zelq-servidor escrevem o mesmo
// objeto, com o número que o laço deu à leitura.
#pragma once

#include "platform/Json.h"

namespace zelq {

struct TLeitura;

// "peso" (o lido: kg ou o código), "resposta" (bytes em hexadecimal), "estado",
// "status", "modelo", "leitura" (o número do laço) e "lido_em" (UTC), nessa
// ordem, num objeto a que quem chama acrescenta outras chaves.
TObjetoJson LeituraEmJson(const TLeitura& leitura);

} // namespace zelq
