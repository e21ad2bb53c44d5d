// O ciclo de pedido dos protocolos de pedido e resposta, num lugar só: os
// drivers e a detecção pedem e recebem por aqui.
#pragma once

#include "platform/Transporte.h"

#include <functional>
#include <string>
#include <string_view>

namespace zelq {

using TEnvio = std::function<void(const std::string& dados)>;

// Purga, manda o ENQ e espera a pausa do protocolo. 'enviar' é quem manda (o
// dispositivo corta o envio em pedaços); sem ele, o próprio transporte.
void PedirPeso(ITransporte& linha, const TEnvio& enviar = {});

// O que chegou até o prazo. Uma resposta com STX e ainda sem nenhum dos bytes
// de fimDeQuadro depois dele espera o resto até o prazo, contado do começo da
// recepção; depois disso vale o que chegou. Sem nenhum byte: a falha do
// transporte (9997 lançado, ou vazio sem RaiseExcept).
std::string ReceberResposta(ITransporte& linha, int timeoutMs, std::string_view fimDeQuadro);

} // namespace zelq
