#include "platform/Temporizador.h"

#include "platform/Mensagens.h"

#include <mutex>
#include <thread>

namespace zelq {

namespace {

// O armador e a thread da janela que o instalou: o laço de eventos dela é o
// único que conta o tempo.
struct TArmadorInstalado {
    std::mutex trava;
    IArmadorDeTemporizadores* armador = nullptr;
    std::thread::id dono;
};

TArmadorInstalado& Instalado() {
    static TArmadorInstalado instalado;
    return instalado;
}

// O armador, só para quem é da thread dele: um temporizador criado em outra
// thread (o componente na thread do laço de leitura) nunca toca o relógio da
// janela, que não tem trava nenhuma.
IArmadorDeTemporizadores* ArmadorDestaThread() {
    TArmadorInstalado& i = Instalado();
    std::lock_guard trava(i.trava);
    return i.dono == std::this_thread::get_id() ? i.armador : nullptr;
}

} // namespace

void InstalarArmadorDeTemporizadores(IArmadorDeTemporizadores* armador) {
    TArmadorInstalado& i = Instalado();
    std::lock_guard trava(i.trava);
    i.armador = armador;
    i.dono = armador ? std::this_thread::get_id() : std::thread::id();
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), fVivo(std::make_shared<bool>(true)) {
    if (IArmadorDeTemporizadores* armador = ArmadorDestaThread())
        fContador = armador->Criar([this] { Disparar(); });
    // Ligado desde a criação, mas só conta quando o laço de eventos desta thread
    // rodar: um temporizador que o dono desliga logo depois nunca chega a ser armado.
    if (fContador)
        fContador->ArmarNoLaco(fInterval);
}

TTimer::~TTimer() {
    *fVivo = false;
    if (!fContador)
        return;
    fContador->Parar();
    // Destruído de dentro do próprio disparo (laço de eventos aninhado): o laço
    // ainda está no disparo deste contador, então ele sai depois.
    if (fDisparando > 0)
        fContador.release()->DestruirDepois();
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
    return fContador && fContador->Armado();
}

void TTimer::Atualizar() {
    if (!fContador)
        return;
    fContador->Parar();
    if (fEnabled && fInterval > 0)
        fContador->Armar(fInterval);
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
