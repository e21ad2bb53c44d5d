#include "platform/Terminal.h"

#include "platform/win32/Largo.h"

#include <windows.h>

#include <shellapi.h>

namespace zelq {

bool SaidaDeErroETerminal() {
    DWORD modo = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &modo) != 0;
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
