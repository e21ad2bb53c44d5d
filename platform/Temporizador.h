// Temporizador com a semântica esperada pelas partes do sistema: ligar começa um
// intervalo novo, desligar descarta disparos pendentes e gravar o mesmo Enabled
// de novo não muda nada. Intervalo 0 não dispara. Nasce ligado; o primeiro
// intervalo começa no laço de eventos da thread dona. Uma exceção do tratador vai
// para o relatório padrão de erros e o laço de eventos segue.
//
// Quem conta o tempo é o laço de eventos da janela (um armador instalado por ela,
// sobre o QTimer ou o SetTimer); a plataforma não conhece biblioteca de
// interface. Sem armador (os programas de terminal, que leem num laço próprio), ou
// criado fora da thread que o instalou (o componente na thread do laço de
// leitura), um temporizador ligado não dispara e nunca toca no relógio da janela.
#pragma once

#include "platform/Componente.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace zelq {

// Um contador do laço de eventos: chama o disparo a cada intervalo na thread dona.
class IContadorDeTempo {
public:
    virtual ~IContadorDeTempo() = default;
    // Começa um intervalo novo (ms > 0).
    virtual void Armar(uint32_t ms) = 0;
    virtual void Parar() = 0;
    virtual bool Armado() const = 0;
    // Arma quando o laço de eventos da thread dona rodar, se ninguém armou nem
    // parou antes: numa thread sem laço, nunca.
    virtual void ArmarNoLaco(uint32_t ms) = 0;
    // Destruído de dentro do próprio disparo: sai depois que o laço voltar.
    virtual void DestruirDepois() = 0;
};

class IArmadorDeTemporizadores {
public:
    virtual std::unique_ptr<IContadorDeTempo> Criar(std::function<void()> disparo) = 0;

protected:
    ~IArmadorDeTemporizadores() = default;
};

// Instala o armador (não é dono) para a thread que chama, a da janela; nulo
// desinstala. Vale para os temporizadores criados depois, nessa thread.
void InstalarArmadorDeTemporizadores(IArmadorDeTemporizadores* armador);

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool ligado);
    uint32_t Interval() const { return fInterval; } // milissegundos
    void SetInterval(uint32_t ms);
    void SetOnTimer(std::function<void()> tratador) { fOnTimer = std::move(tratador); }
    // O contador está de fato contando (para testes e diagnóstico).
    bool Rodando() const;

private:
    void Atualizar();
    void Disparar();

    std::unique_ptr<IContadorDeTempo> fContador;
    std::function<void()> fOnTimer;
    std::shared_ptr<bool> fVivo;
    bool fEnabled = true;
    uint32_t fInterval = 1000;
    int fDisparando = 0;
};

} // namespace zelq
