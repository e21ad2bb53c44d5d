// Um prazo num relógio monotônico: quanto falta e se já passou, num lugar só, em
// vez de "tempo que falta" calculado à mão em cada espera. O relógio é o da
// máquina, ou o de um transporte que tem o próprio tempo (o de memória dos
// testes, que só anda quando alguém espera).
#pragma once

#include "platform/Pausa.h"

#include <chrono>

namespace zelq {

class IRelogio {
public:
    virtual TRelogio::time_point Agora() const { return TRelogio::now(); }
    // Bloqueia o tempo dado sem processar eventos.
    virtual void Esperar(std::chrono::milliseconds duracao) { Pausa(duracao); }

protected:
    ~IRelogio() = default;
};

// O relógio de verdade, para quem não tem outro.
IRelogio& RelogioDaMaquina();

class TPrazo {
public:
    // Daqui a tanto (negativo vale como zero: um prazo que já passou).
    explicit TPrazo(std::chrono::milliseconds duracao,
                    const IRelogio& relogio = RelogioDaMaquina());
    static TPrazo EmMs(int ms, const IRelogio& relogio = RelogioDaMaquina()) {
        return TPrazo(std::chrono::milliseconds(ms), relogio);
    }

    bool Passou() const { return fRelogio->Agora() >= fFim; }
    // Quanto falta; zero depois do prazo.
    std::chrono::milliseconds Falta() const;
    // O mesmo em ms, para o poll.
    int FaltaMs() const { return static_cast<int>(Falta().count()); }
    // Quanto o prazo já passou; zero antes dele.
    std::chrono::milliseconds Excesso() const;
    TRelogio::time_point Fim() const { return fFim; }

private:
    const IRelogio* fRelogio;
    TRelogio::time_point fFim;
};

} // namespace zelq
