/*
 * Lists the devices that serve as system consoles and tells whether a given path is one of them,
 * so that a port can be compared with the list.
 */
#include "platform/ConsoleDoSistema.h"

#include "platform/Caminhos.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelq {

namespace {

// "ttyS0" becomes "/dev/ttyS0"; an absolute path stays as it is.
std::string ComoDispositivo(const std::string& nome) {
    return nome.rfind('/', 0) == 0 ? nome : "/dev/" + nome;
}

} // namespace

std::vector<std::string> DispositivosDeConsole() {
    std::vector<std::string> consoles{"/dev/console"};
    std::stringstream ativos;
    // If the sysfs entry can't be opened, the text stays empty and /dev/console remains in the
    // list.
    ativos << std::ifstream("/sys/class/tty/console/active").rdbuf();
    for (const std::string& nome : ConsolesAtivos(ativos.str()))
        consoles.push_back(ComoDispositivo(nome));
    if (const char* extras = std::getenv("ZELQ_CONSOLES_EXTRAS"))
        for (const std::string& nome : ConsolesAtivos(extras))
            consoles.push_back(ComoDispositivo(nome));
    return consoles;
}

bool EConsoleDoSistema(const std::string& caminho, const std::vector<std::string>& consoles) {
    const std::string real = CaminhoReal(caminho);
    struct stat alvo {};
    const bool temAlvo = ::stat(caminho.c_str(), &alvo) == 0 && S_ISCHR(alvo.st_mode);
    for (const std::string& console : consoles) {
        if (CaminhoReal(console) == real)
            return true;
        // Two nodes with different names can be the same device, so the character device numbers
        // are compared as well.
        struct stat st {};
        if (temAlvo && ::stat(console.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
            st.st_rdev == alvo.st_rdev)
            return true;
    }
    return false;
}

} // namespace zelq
