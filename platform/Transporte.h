// O que os drivers de protocolo pedem de uma porta: purgar, enviar, receber até
// um prazo e saber quanto espera. A porta serial local é um transporte; o de
// memória (TransporteEmMemoria) é outro, para ver o ciclo de pedido de cada
// driver sem pty. É também a costura para portas que não são um dispositivo
// serial local. Tempos em milissegundos, no relógio do transporte.
//
// Falhas como as da porta: com RaiseExcept, ESerialError; o prazo esgotado sem
// nenhum byte é o 9997 (ErrTimeout).
#pragma once

#include "platform/Prazo.h"

#include <string>

namespace zelq {

class ITransporte : public IRelogio {
public:
    virtual ~ITransporte() = default;

    // Descarta o que chegou e ainda não foi lido.
    virtual void Purge() = 0;
    virtual void SendString(const std::string& dados) = 0;
    // Espera o primeiro byte até o prazo e devolve o que já chegou até ali.
    virtual std::string RecvPacket(int timeout) = 0;
    // Junta até o terminador (que sai da linha; o que vem depois fica para a próxima).
    virtual std::string RecvTerminated(int timeout, const std::string& terminador) = 0;
    // Bytes que uma recepção entregaria já.
    virtual int WaitingDataEx() = 0;
    // Põe bytes já recebidos de volta na frente da fila: a próxima recepção os
    // entrega primeiro (quem espera o fim de um quadro lê sem consumir).
    virtual void Devolver(std::string dados) = 0;
};

} // namespace zelq
