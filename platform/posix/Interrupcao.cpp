#include "platform/Interrupcao.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace zelq {

TInterrupcao::TInterrupcao() : fNativo(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TInterrupcao::~TInterrupcao() {
    if (fNativo >= 0)
        ::close(static_cast<int>(fNativo));
}

void TInterrupcao::Disparar() noexcept {
    if (fNativo < 0)
        return;
    const uint64_t um = 1;
    [[maybe_unused]] const auto n = ::write(static_cast<int>(fNativo), &um, sizeof um);
}

} // namespace zelq
