/*
 * Blocks the calling thread for the given time; zero or negative returns at once.
 */
#include "platform/Pausa.h"

#include <thread>

namespace zelq {

void Pausa(std::chrono::milliseconds duracao) {
    if (duracao.count() > 0)
        std::this_thread::sleep_for(duracao);
}

} // namespace zelq
