// Um aviso de parar que outra thread dá a quem espera numa porta: disparado, ele
// acorda a espera em curso e faz toda espera seguinte voltar na hora, até quem
// espera rearmá-lo (depois de atender o pedido). Por trás há um objeto do
// sistema (um eventfd no Linux) que a porta espera junto com os bytes.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelq {

class TInterrupcao {
public:
    TInterrupcao();
    ~TInterrupcao();
    TInterrupcao(const TInterrupcao&) = delete;
    TInterrupcao& operator=(const TInterrupcao&) = delete;

    // De qualquer thread.
    void Disparar() noexcept;
    // Só quem espera: volta ao estado de não disparada.
    void Rearmar() noexcept;
    // Espera o tempo dado ou até o disparo; verdadeiro quando foi disparada.
    bool Esperar(std::chrono::milliseconds duracao) const;
    // O objeto do sistema (o descritor do eventfd), ou -1 quando não houve como criá-lo.
    intptr_t Nativo() const { return fNativo; }

private:
    intptr_t fNativo = -1;
};

} // namespace zelq
