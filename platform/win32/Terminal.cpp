#include "platform/Terminal.h"

#include "platform/win32/Largo.h"

#include <windows.h>

#include <shellapi.h>

namespace zelq {

bool SaidaDeErroETerminal() {
    DWORD modo = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &modo) != 0;
}

void Escrever(std::FILE* saida, const std::string& texto) {
    const HANDLE h = ::GetStdHandle(saida == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD modo = 0;
    if ((saida != stdout && saida != stderr) || !::GetConsoleMode(h, &modo)) {
        std::fputs(texto.c_str(), saida);
        return;
    }
    // O que a biblioteca do C ainda guarda sai antes, na ordem.
    std::fflush(saida);
    const std::wstring largo = Largo(texto);
    DWORD escritos = 0;
    ::WriteConsoleW(h, largo.data(), static_cast<DWORD>(largo.size()), &escritos, nullptr);
}

void PrepararTerminal() {
    // Os textos do ZELQ são UTF-8: o console os mostra como tal.
    ::SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> ArgumentosDoPrograma(int, char**) {
    // O argv do C vem na página de código ANSI: "balança" chegaria estragado.
    int n = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> args;
    for (int i = 1; argv && i < n; ++i)
        args.push_back(Estreito(argv[i]));
    ::LocalFree(argv);
    return args;
}

} // namespace zelq
