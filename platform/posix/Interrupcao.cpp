/*
 * Wakes a waiting thread through an eventfd: Disparar raises its counter, which leaves the
 * descriptor readable until Rearmar drains it, and Esperar polls that state without consuming it.
 */
#include "platform/Interrupcao.h"

#include "platform/Pausa.h"

#include <poll.h>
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

void TInterrupcao::Rearmar() noexcept {
    if (fNativo < 0)
        return;
    uint64_t contagem = 0;
    [[maybe_unused]] const auto n = ::read(static_cast<int>(fNativo), &contagem, sizeof contagem);
}

bool TInterrupcao::Esperar(std::chrono::milliseconds duracao) const {
    if (fNativo < 0) {
        // Without an eventfd nothing could wake the wait, so the time just passes and no
        // interruption is reported.
        Pausa(duracao);
        return false;
    }
    struct pollfd p {
        static_cast<int>(fNativo), POLLIN, 0
    };
    // A negative timeout would make poll wait forever, so it becomes 0.
    const auto ms = duracao.count() < 0 ? 0 : duracao.count();
    return ::poll(&p, 1, static_cast<int>(ms)) > 0 && (p.revents & POLLIN);
}

} // namespace zelq
