#include "platform/Prazo.h"

#include <algorithm>

namespace zelq {

using std::chrono::milliseconds;

TPrazo::TPrazo(milliseconds duracao)
    : fFim(TRelogio::now() + std::max(duracao, milliseconds::zero())) {}

milliseconds TPrazo::Falta() const {
    const auto falta = std::chrono::duration_cast<milliseconds>(fFim - TRelogio::now());
    return std::max(falta, milliseconds::zero());
}

milliseconds TPrazo::Excesso() const {
    const auto passou = std::chrono::duration_cast<milliseconds>(TRelogio::now() - fFim);
    return std::max(passou, milliseconds::zero());
}

} // namespace zelq
