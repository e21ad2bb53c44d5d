// O texto da API do Windows (UTF-16) e o do ZELQ (UTF-8), nos dois sentidos.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

std::wstring Largo(std::string_view utf8);
std::string Estreito(std::wstring_view utf16);

} // namespace zelq
