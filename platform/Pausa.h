// Pausa bloqueante: não processa eventos, como os protocolos esperam.
#pragma once

#include <chrono>

namespace zelq {

void Pausa(std::chrono::milliseconds duracao);
inline void Pausa(int ms) {
    Pausa(std::chrono::milliseconds(ms));
}

// Relógio monotônico para prazos: um ajuste do relógio de parede (NTP, mão do
// operador) não pode esticar nem encurtar uma leitura.
using TRelogio = std::chrono::steady_clock;

} // namespace zelq
