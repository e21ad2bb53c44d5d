#include "platform/ConsoleDoSistema.h"

namespace zelq {

// No Windows nenhuma porta COM é o console do sistema.
std::vector<std::string> DispositivosDeConsole() {
    return {};
}

bool EConsoleDoSistema(const std::string&, const std::vector<std::string>&) {
    return false;
}

} // namespace zelq
