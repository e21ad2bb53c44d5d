// Programa auxiliar dos testes: grava N chaves "<prefixo><i>" num arquivo INI,
// uma gravação por chave, como um dos programas do ZELQ que salvam ao mesmo
// tempo que outro. Sai com 1 na primeira falha.
#include "platform/IniFile.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string arquivo = argv[1], prefixo = argv[2];
    const int n = std::stoi(argv[3]);
    try {
        for (int i = 0; i < n; ++i)
            zelq::TIniFile(arquivo).WriteString("BALANCA", prefixo + std::to_string(i), "x");
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
    return 0;
}
