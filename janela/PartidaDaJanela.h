// O que toda janela liga na partida, num lugar só, qualquer que seja o toolkit:
// as caixas dele (e a janela dona delas), o relógio dos temporizadores no laço de
// eventos dele e o diálogo do ZELQ.INI para "Abrir CFG" da interface "Serial".
// Desligado na saída, na ordem inversa.
#pragma once

#include "platform/Mensagens.h"
#include "platform/Temporizador.h"

#include <cstdint>
#include <functional>

namespace zelq {

struct TPecasDaJanela {
    IExibidorMensagens* caixas = nullptr;
    // A janela principal como o sistema a identifica (0 sem ela): dona das caixas.
    std::function<uintptr_t()> janelaPrincipal;
    IArmadorDeTemporizadores* relogio = nullptr;
    std::function<void()> abrirDialogo;
};

class TPartidaDaJanela {
public:
    // Na thread da janela: o relógio conta no laço de eventos dela.
    explicit TPartidaDaJanela(const TPecasDaJanela& pecas);
    ~TPartidaDaJanela();
    TPartidaDaJanela(const TPartidaDaJanela&) = delete;
    TPartidaDaJanela& operator=(const TPartidaDaJanela&) = delete;
};

} // namespace zelq
