// Uma leitura da balança em JSON, igual em todo programa que a entrega: o
// zelq-ler --json e o zelq-servidor escrevem as mesmas cinco chaves.
#pragma once

#include "protocol/Leitura.h"

#include <string>

namespace zelq {

// Texto JSON entre aspas; os bytes acima de 0x7F passam como estão (UTF-8).
std::string TextoJson(const std::string& texto);
// Número JSON na forma mais curta que volta ao mesmo double.
std::string NumeroJson(double valor);
// "peso", "resposta" (bytes em hexadecimal), "estado", "status" e "modelo",
// nessa ordem e sem as chaves do objeto, para quem acrescenta outras.
std::string CamposDaLeitura(double peso, const std::string& resposta, const std::string& modelo);

} // namespace zelq
