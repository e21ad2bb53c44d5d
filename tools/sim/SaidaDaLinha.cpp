/*
 * Holds outgoing bytes in a queue ordered by due time and writes those already due, with fLivre
 * carrying the end of one schedule into the next.
 */
#include "tools/sim/SaidaDaLinha.h"

#include <algorithm>

namespace zelq::sim {

void TSaidaDaLinha::Agendar(TInstante quando, const std::string& bytes, bool noTempoDaLinha) {
    TInstante t = std::max(quando, fLivre);
    if (!noTempoDaLinha || fTempoDeByte.count() == 0) {
        fFila.emplace_back(t, bytes);
    } else {
        for (const char b : bytes) {
            // At 1 ms per byte, two bytes scheduled for 10 ms leave at 11 and 12.
            t += fTempoDeByte;
            fFila.emplace_back(t, std::string(1, b));
        }
    }
    fLivre = t;
}

std::optional<TSaidaDaLinha::TInstante> TSaidaDaLinha::Proximo() const {
    if (fFila.empty())
        return std::nullopt;
    return fFila.front().first;
}

void TSaidaDaLinha::EscreverOsDevidos(TInstante agora) {
    std::string juntos;
    while (!fFila.empty() && fFila.front().first <= agora) {
        juntos += fFila.front().second;
        fFila.pop_front();
    }
    if (!juntos.empty())
        fEscrever(juntos);
}

} // namespace zelq::sim
