#include "platform/Terminal.h"

#include <unistd.h>

namespace zelq {

bool SaidaDeErroETerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace zelq
