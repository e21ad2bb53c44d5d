// Texto em bytes: aparar, caixa das letras ASCII e bytes em hexadecimal. Nada
// aqui depende do locale.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// Remove das pontas todo caractere de código <= 32 (brancos e de controle).
std::string Trim(std::string_view texto);
// Letras ASCII a-z viram A-Z; os demais bytes ficam.
std::string UpperCase(std::string_view texto);
// Letras ASCII A-Z viram a-z; os demais bytes ficam.
std::string LowerCase(std::string_view texto);
// Igualdade sem diferença de caixa nas letras ASCII.
bool SameText(std::string_view a, std::string_view b);

// Bytes em hexadecimal minúsculo, com o separador entre eles ("02 30 03").
std::string BytesEmHex(std::string_view bytes, std::string_view separador);

// Um ou mais dígitos ASCII, e nada mais.
bool SoDigitos(std::string_view texto);
// "000500" -> "500"; "000" -> "0".
std::string_view SemZerosAEsquerda(std::string_view digitos);

} // namespace zelq
