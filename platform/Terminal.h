// O que as ferramentas de terminal perguntam ao sistema sobre a própria saída.
#pragma once

#include <string>
#include <vector>

namespace zelq {

// A saída em UTF-8 onde o console precisa ser avisado (Windows); nada no POSIX.
void PrepararTerminal();

// Os argumentos do programa (sem o nome dele) em UTF-8.
std::vector<std::string> ArgumentosDoPrograma(int argc, char** argv);

// A saída de erro é um terminal (e não um arquivo ou um pipe): vale mostrar progresso.
bool SaidaDeErroETerminal();

} // namespace zelq
