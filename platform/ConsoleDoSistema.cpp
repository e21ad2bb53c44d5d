/*
 * Splits the text into names at whitespace; empty or blank text gives an empty list.
 */
#include "platform/ConsoleDoSistema.h"

#include <sstream>

namespace zelq {

std::vector<std::string> ConsolesAtivos(std::string_view conteudo) {
    std::vector<std::string> nomes;
    std::istringstream s{std::string(conteudo)};
    for (std::string nome; s >> nome;)
        nomes.push_back(nome);
    return nomes;
}

} // namespace zelq
