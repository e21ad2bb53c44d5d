// Um prazo no relógio monotônico: quanto falta e se já passou, num lugar só, em
// vez de "tempo que falta" calculado à mão em cada espera.
#pragma once

#include "platform/Pausa.h"

#include <chrono>

namespace zelq {

class TPrazo {
public:
    // Daqui a tanto (negativo vale como zero: um prazo que já passou).
    explicit TPrazo(std::chrono::milliseconds duracao);
    static TPrazo EmMs(int ms) { return TPrazo(std::chrono::milliseconds(ms)); }

    bool Passou() const { return TRelogio::now() >= fFim; }
    // Quanto falta; zero depois do prazo.
    std::chrono::milliseconds Falta() const;
    // O mesmo em ms, para o poll.
    int FaltaMs() const { return static_cast<int>(Falta().count()); }
    // Quanto o prazo já passou; zero antes dele.
    std::chrono::milliseconds Excesso() const;
    TRelogio::time_point Fim() const { return fFim; }

private:
    TRelogio::time_point fFim;
};

} // namespace zelq
