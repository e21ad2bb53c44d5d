// Codificação de textos que vêm de fora do ZELQ.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// Texto de uma biblioteca externa: fica como está se for UTF-8 válido; senão é
// lido como Windows-1252 (a página ANSI de quem escreveu a biblioteca).
std::string TextoAnsiParaUtf8(std::string_view texto);

} // namespace zelq
