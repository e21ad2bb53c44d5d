// O ciclo de pedido dos protocolos de pedido e resposta, num lugar só: os
// drivers e a detecção pedem e recebem por aqui.
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "platform/Transporte.h"
#include "protocol/ConfiguracaoDaBalanca.h"
#include "protocol/Quadro.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelq {

using TEnvio = std::function<void(const std::string& dados)>;

// Depois do ENQ, o protocolo espera isto para a resposta inteira ter chegado.
inline constexpr std::chrono::milliseconds PausaDoProtocolo{200};

// Como a pausa adaptativa reconhece uma resposta completa: um quadro inteiro da
// forma acaba a espera na hora; um byte de fim que pode não ser o último, depois
// que a linha ficou quieta pelo silêncio. Sem bytes de fim, a pausa é a fixa.
struct TFimDaResposta {
    TFormaDoQuadro forma{{}, 0};
    std::chrono::milliseconds silencio{2};
};
// Dois tempos de byte na linha, nunca menos de 2 ms: um quadro longo da Toledo,
// cujo byte de status pode valer ETX ou CR, chega sem folga entre os bytes e não
// é cortado num byte que só parece o fim.
std::chrono::milliseconds SilencioDeFim(const TParametrosDeLinha& linha);

// Purga, manda o ENQ e espera a resposta (a pausa fixa, sem 'fim'). 'enviar' é
// quem manda (o dispositivo corta o envio em pedaços); sem ele, o transporte.
void PedirPeso(ITransporte& linha, const TEnvio& enviar = {}, const TFimDaResposta& fim = {});

// A pausa adaptativa sozinha: lê até a resposta completar ou a pausa do
// protocolo passar, e devolve ao transporte o que leu, para a recepção.
void EsperarResposta(ITransporte& linha, const TFimDaResposta& fim);

// O que chegou até o prazo. Uma resposta com STX que pela forma ainda não acabou
// espera o resto até o prazo, contado do começo da recepção; depois disso vale o
// que chegou. Sem nenhum byte: a falha do transporte (9997 lançado, ou vazio sem
// RaiseExcept).
std::string ReceberResposta(ITransporte& linha, int timeoutMs, const TFormaDoQuadro& forma);

} // namespace zelq
