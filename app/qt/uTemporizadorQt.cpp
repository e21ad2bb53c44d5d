/*
 * Implements the program's countdown timers on QTimer, so the Qt event loop counts the time.
 * TArmadorQt creates one counter per request, each with its own callback. Armar and Parar act at
 * once, while ArmarNoLaco leaves the start to the event loop, with fPendente marking that a start
 * is still wanted.
 */
#include "app/qt/uTemporizadorQt.h"

#include <QTimer>

#include <limits>

namespace zelq {

namespace {

class TContadorQt final : public IContadorDeTempo {
public:
    explicit TContadorQt(std::function<void()> disparo) : fTimer(new QTimer) {
        fTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(fTimer, &QTimer::timeout, std::move(disparo));
    }
    ~TContadorQt() override { delete fTimer; }

    void Armar(uint32_t ms) override {
        fPendente = false;
        const uint32_t maximo = static_cast<uint32_t>(std::numeric_limits<int>::max());
        // QTimer takes a signed int, so larger values are capped: 3000000000 ms becomes 2147483647
        // instead of turning negative.
        fTimer->start(static_cast<int>(ms > maximo ? maximo : ms));
    }
    void Parar() override {
        fPendente = false;
        fTimer->stop();
    }
    bool Armado() const override { return fTimer->isActive(); }
    void ArmarNoLaco(uint32_t ms) override {
        fPendente = true;
        QMetaObject::invokeMethod(
            fTimer,
            [this, ms] {
                // An Armar or Parar made in the meantime clears the flag, and this late start then
                // does nothing.
                if (fPendente)
                    Armar(ms);
            },
            Qt::QueuedConnection);
    }
    void DestruirDepois() override {
        QObject::disconnect(fTimer, nullptr, nullptr, nullptr);
        // The event loop frees the QTimer later, so this can be called from within its own
        // timeout. The null pointer keeps the destructor from deleting it a second time, and the
        // caller must not touch the counter again.
        fTimer->deleteLater();
        fTimer = nullptr;
        delete this;
    }

private:
    QTimer* fTimer;
    bool fPendente = false;
};

} // namespace

std::unique_ptr<IContadorDeTempo> TArmadorQt::Criar(std::function<void()> disparo) {
    return std::make_unique<TContadorQt>(std::move(disparo));
}

TArmadorQt& ArmadorQt() {
    static TArmadorQt armador;
    return armador;
}

} // namespace zelq
