#include "platform/Temporizador.h"

#include "platform/Mensagens.h"

#include <QTimer>

#include <limits>

namespace zelq {

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner), fTimer(std::make_unique<QTimer>()), fVivo(std::make_shared<bool>(true)) {
    fTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(fTimer.get(), &QTimer::timeout, [this] { Disparar(); });
    // Ligado desde a criação, mas o QTimer só começa a contar quando o laço de
    // eventos desta thread rodar: numa thread sem laço (a de leitura do servidor)
    // um temporizador que o dono desliga logo depois nunca chega a ser armado.
    QMetaObject::invokeMethod(
        fTimer.get(),
        [this, vivo = std::weak_ptr<bool>(fVivo)] {
            if (const auto v = vivo.lock(); v && *v && !fTimer->isActive())
                Atualizar();
        },
        Qt::QueuedConnection);
}

TTimer::~TTimer() {
    *fVivo = false;
    fTimer->stop();
    QObject::disconnect(fTimer.get(), nullptr, nullptr, nullptr);
    // Destruído de dentro do próprio disparo (laço de eventos aninhado): o Qt
    // ainda está no timerEvent deste QTimer, então ele sai depois.
    if (fDisparando > 0)
        fTimer.release()->deleteLater();
}

void TTimer::SetEnabled(bool ligado) {
    if (ligado == fEnabled)
        return;
    fEnabled = ligado;
    Atualizar();
}

void TTimer::SetInterval(uint32_t ms) {
    if (ms == fInterval)
        return;
    fInterval = ms;
    Atualizar();
}

bool TTimer::Rodando() const {
    return fTimer && fTimer->isActive();
}

void TTimer::Atualizar() {
    fTimer->stop();
    if (fEnabled && fInterval > 0) {
        const uint32_t maximo = static_cast<uint32_t>(std::numeric_limits<int>::max());
        fTimer->start(static_cast<int>(fInterval > maximo ? maximo : fInterval));
    }
}

void TTimer::Disparar() {
    if (!fOnTimer)
        return;
    // Cópia: o tratador pode destruir este temporizador (e a std::function original).
    auto tratador = fOnTimer;
    auto vivo = fVivo;
    ++fDisparando;
    struct Saida {
        TTimer* t;
        std::shared_ptr<bool> vivo;
        ~Saida() {
            if (*vivo)
                --t->fDisparando;
        }
    } saida{this, vivo};
    ExecutarProtegido(tratador);
}

} // namespace zelq
