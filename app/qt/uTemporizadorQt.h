// O armador dos temporizadores sobre o QTimer: o laço de eventos da janela conta
// o tempo de todo TTimer (o visor, a monitoração das interfaces e do componente).
#pragma once

#include "platform/Temporizador.h"

namespace zelq {

class TArmadorQt final : public IArmadorDeTemporizadores {
public:
    std::unique_ptr<IContadorDeTempo> Criar(std::function<void()> disparo) override;
};

// O da aplicação; a TAplicacao o instala.
TArmadorQt& ArmadorQt();

} // namespace zelq
