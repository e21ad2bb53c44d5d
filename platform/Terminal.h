// O que as ferramentas de terminal perguntam ao sistema sobre a própria saída.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zelq {

// A saída em UTF-8 onde o console precisa ser avisado (Windows); nada no POSIX.
void PrepararTerminal();

// Escreve o texto (UTF-8) na saída dada. No Windows, numa janela de console, pelo
// WriteConsoleW: pela biblioteca do C os acentos saem estragados em alguns
// consoles (e no Wine) mesmo com a página UTF-8; num arquivo ou pipe, UTF-8.
void Escrever(std::FILE* saida, const std::string& texto);

// Os argumentos do programa (sem o nome dele) em UTF-8.
std::vector<std::string> ArgumentosDoPrograma(int argc, char** argv);

// A saída de erro é um terminal (e não um arquivo ou um pipe): vale mostrar progresso.
bool SaidaDeErroETerminal();

} // namespace zelq
