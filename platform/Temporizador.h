// Temporizador com a semântica esperada pelas partes do sistema, sobre QTimer:
// ligar começa um intervalo novo, desligar descarta disparos pendentes e
// gravar o mesmo Enabled de novo não muda nada. Intervalo 0 não dispara. Nasce
// ligado; o primeiro intervalo começa no laço de eventos da thread dona.
// Dispara na thread da interface; só ela o usa. Uma exceção do tratador vai
// para o relatório padrão de erros e o laço de eventos segue.
#pragma once

#include "platform/Componente.h"

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace zelq {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool ligado);
    uint32_t Interval() const { return fInterval; } // milissegundos
    void SetInterval(uint32_t ms);
    void SetOnTimer(std::function<void()> tratador) { fOnTimer = std::move(tratador); }
    // O QTimer está de fato contando (para testes e diagnóstico).
    bool Rodando() const;

private:
    void Atualizar();
    void Disparar();

    std::unique_ptr<QTimer> fTimer;
    std::function<void()> fOnTimer;
    std::shared_ptr<bool> fVivo;
    bool fEnabled = true;
    uint32_t fInterval = 1000;
    int fDisparando = 0;
};

} // namespace zelq
