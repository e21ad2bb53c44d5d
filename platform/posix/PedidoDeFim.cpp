#include "platform/PedidoDeFim.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace zelq {

namespace {

sigset_t SinaisDeFim() {
    sigset_t sinais;
    sigemptyset(&sinais);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&sinais, s);
    return sinais;
}

} // namespace

TPedidoDeFim::TPedidoDeFim() {
    const sigset_t sinais = SinaisDeFim();
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

TPedidoDeFim::~TPedidoDeFim() = default;

void TPedidoDeFim::Esperar() {
    const sigset_t sinais = SinaisDeFim();
    int sinal = 0;
    sigwait(&sinais, &sinal);
}

void TPedidoDeFim::Pedir() {
    // O sinal cai no sigwait de Esperar: as threads todas o têm bloqueado.
    ::kill(::getpid(), SIGTERM);
}

} // namespace zelq
