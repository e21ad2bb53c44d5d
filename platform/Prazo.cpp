/*
 * Fixes an end instant on the given clock at construction and measures later readings against it,
 * clamping both time left and overrun at zero.
 */
#include "platform/Prazo.h"

#include <algorithm>

namespace zelq {

using std::chrono::milliseconds;

namespace {
class TRelogioDaMaquina final : public IRelogio {};
} // namespace

IRelogio& RelogioDaMaquina() {
    static TRelogioDaMaquina relogio;
    return relogio;
}

TPrazo::TPrazo(milliseconds duracao, const IRelogio& relogio)
    : fRelogio(&relogio), fFim(relogio.Agora() + std::max(duracao, milliseconds::zero())) {}

milliseconds TPrazo::Falta() const {
    // duration_cast truncates, so with under 1 ms left this gives 0 while Passou() is still false.
    const auto falta = std::chrono::duration_cast<milliseconds>(fFim - fRelogio->Agora());
    return std::max(falta, milliseconds::zero());
}

milliseconds TPrazo::Excesso() const {
    const auto passou = std::chrono::duration_cast<milliseconds>(fRelogio->Agora() - fFim);
    return std::max(passou, milliseconds::zero());
}

} // namespace zelq
