// Uma leitura da balança em JSON, igual em todo programa que a entrega: o
// zelq-ler --json e o zelq-servidor escrevem as mesmas cinco chaves.
#pragma once

#include "platform/Json.h"

#include <string>

namespace zelq {

// "peso", "resposta" (bytes em hexadecimal), "estado", "status" e "modelo",
// nessa ordem, num objeto a que quem chama acrescenta outras chaves.
TObjetoJson LeituraEmJson(double peso, const std::string& resposta, const std::string& modelo);

} // namespace zelq
