/*
 * Issues random tickets and accepts each one once before it expires. Emitir adds to a list that
 * Usar searches and removes from; both purge expired entries first, holding the same mutex, which
 * TirarVencidos expects its caller to have locked.
 */
#include "http/Bilhetes.h"

#include "http/Portao.h"
#include "platform/Texto.h"

#include <algorithm>
#include <random>

namespace zelq {

std::string TBilhetes::Emitir() {
    std::random_device gerador;
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes += static_cast<char>(gerador() & 0xFF);
    std::string bilhete = BytesEmHex(bytes, "");
    const auto agora = std::chrono::steady_clock::now();
    std::lock_guard trava(fTrava);
    TirarVencidos(agora);
    // Checked after the purge, so an unexpired ticket is dropped only when 256 of them are
    // waiting.
    if (fValidos.size() >= Maximo)
        fValidos.erase(fValidos.begin());
    fValidos.push_back({bilhete, agora + Validade});
    return bilhete;
}

bool TBilhetes::Usar(const std::string& bilhete) {
    std::lock_guard trava(fTrava);
    TirarVencidos(std::chrono::steady_clock::now());
    // Todos comparados por inteiro: o tempo não diz quanto de um bilhete acertou.
    auto achado = fValidos.end();
    for (auto b = fValidos.begin(); b != fValidos.end(); ++b)
        if (IguaisEmTempoConstante(bilhete, b->texto))
            achado = b;
    if (achado == fValidos.end())
        return false;
    // Removed under the lock that covered the search, so two simultaneous calls cannot both spend
    // one ticket.
    fValidos.erase(achado);
    return true;
}

void TBilhetes::TirarVencidos(std::chrono::steady_clock::time_point agora) {
    std::erase_if(fValidos, [agora](const TBilhete& b) { return b.vence <= agora; });
}

} // namespace zelq
