/*
 * Tells whether stderr is a terminal, writes text up to its first NUL, and drops argv[0] from the
 * program's arguments.
 */
#include "platform/Terminal.h"

#include <unistd.h>

namespace zelq {

bool SaidaDeErroETerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void PrepararTerminal() {}

void Escrever(std::FILE* saida, const std::string& texto) {
    std::fputs(texto.c_str(), saida);
}

std::vector<std::string> ArgumentosDoPrograma(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace zelq
