// O armador dos temporizadores no laço de mensagens do Windows: SetTimer numa
// janela só de mensagens da thread da janela.
#pragma once

#include "platform/Temporizador.h"

namespace zelq {

class TArmadorWin32 final : public IArmadorDeTemporizadores {
public:
    std::unique_ptr<IContadorDeTempo> Criar(std::function<void()> disparo) override;
};

TArmadorWin32& ArmadorWin32();

} // namespace zelq
