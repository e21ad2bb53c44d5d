// A porta serial que o dispositivo e o componente usam, além do transporte dos
// drivers: abrir pelo nome, aplicar a linha, fechar, saber se ela se perdeu, quem
// a ouve e quem a interrompe. Uma implementação por sistema (posix/SerialPort);
// device/ e protocol/ só conhecem esta interface. Uma thread é dona da porta e só
// ela a usa; a interrupção é o único jeito de outra thread agir sobre ela.
//
// Modelo de erro: toda falha grava LastError/LastErrorDesc; com RaiseExcept
// ligado ela também lança ESerialError ("Communication error %d: %s"). Os
// códigos próprios estão abaixo; os demais são os do sistema com o texto dele.
#pragma once

#include "platform/Interrupcao.h"
#include "platform/ParametrosDeLinha.h"
#include "platform/Trafego.h"
#include "platform/Transporte.h"

#include <memory>
#include <string>

namespace zelq {

inline constexpr int ErrAlreadyOwned = 9992;  // "Instance already in use"
inline constexpr int ErrNotConnected = 9994;  // "Instance not yet connected"
inline constexpr int ErrMaxBuffer = 9996;     // "Maximal buffer length exceeded"
inline constexpr int ErrTimeout = 9997;       // "Timeout during operation"
inline constexpr int ErrFrame = 9999;         // "Receive framing error"
inline constexpr int ErrOverrun = 10000;      // "Receive Overrun Error"
inline constexpr int ErrRxParity = 10002;     // "Receive Parity Error"
inline constexpr int ErrTxFull = 10003;       // "Tranceive Queue is full"
inline constexpr int ErrInterrompida = 10010; // "Operação interrompida"

// Para as ferramentas de terminal: em SIGINT e SIGTERM, desfaz a exclusividade
// (TIOCEXCL) de toda porta aberta e termina como o sinal manda. Sem isso, um
// processo interrompido deixaria um pty exclusivo para os outros usuários até o
// outro lado fechar.
void LiberarPortasNosSinais();

class IPortaSerial : public ITransporte {
public:
    virtual bool RaiseExcept() const = 0;
    virtual void SetRaiseExcept(bool v) = 0;
    // Quanto uma escrita pode bloquear antes de abortar com 9997.
    virtual int DeadlockTimeout() const = 0;
    virtual void SetDeadlockTimeout(int ms) = 0;
    // Cada espera de RecvTerminated é limitada, não a chamada inteira.
    virtual bool InterPacketTimeout() const = 0;
    virtual void SetInterPacketTimeout(bool v) = 0;
    // Limite de RecvTerminated; 0 = sem limite.
    virtual int MaxLineLength() const = 0;
    virtual void SetMaxLineLength(int n) = 0;

    virtual int LastError() const = 0;
    virtual const std::string& LastErrorDesc() const = 0;
    virtual bool InstanceActive() const = 0;
    // O dispositivo aberto, com links resolvidos ("/dev/ttyUSB0"); vazio fechada.
    virtual const std::string& Dispositivo() const = 0;
    // O dispositivo sumiu (adaptador retirado, outro lado desligou): só fechar e
    // abrir de novo pelo nome traz a porta de volta. Vale até o próximo Connect
    // ou CloseSocket; a mensagem é a do erro que a perdeu.
    virtual bool PortaPerdida() const = 0;
    virtual const std::string& FalhaDePerda() const = 0;
    // Confere sem esperar se o outro lado desligou; marca a perda.
    virtual bool VerificarDesligamento() = 0;
    // O nome usado no Connect leva hoje a outro dispositivo (o link de COMn foi
    // trocado, por exemplo para um adaptador novo).
    virtual bool AlvoMudou() const = 0;
    // Disparada, a interrupção acorda a espera em curso e faz cada envio e
    // recepção seguintes falharem com 10010 na hora: quem para um serviço não
    // espera o prazo da balança. Não é dona; nula desliga.
    virtual void DefinirInterrupcao(const TInterrupcao* interrupcao) = 0;
    // Quem recebe cada byte enviado e recebido e cada evento da porta (purga,
    // aberta, fechada, perdida, linha, não abriu); nulo desliga e não custa nada.
    // Não é dono: o ouvinte vive mais que a porta ou é desligado antes de morrer.
    virtual void DefinirOuvinte(IOuvinteDeTrafego* ouvinte) = 0;
    virtual IOuvinteDeTrafego* Ouvinte() const = 0;

    // Abre exclusiva, em modo cru, RTS e DTR ligados, tudo purgado.
    virtual void Connect(const std::string& comport) = 0;
    // paridade: N, O, E, M, S (qualquer caixa; outra letra mantém a atual).
    // stop: 0 = 1, 1 = 1,5 (só com 5 bits), 2 = 2.
    virtual void Config(int baud, int bits, char parity, int stop, bool softflow,
                        bool hardflow) = 0;
    virtual void SetRTS(bool v) = 0;
    virtual void SetDTR(bool v) = 0;
    virtual void CloseSocket() = 0;
};

// A porta serial deste sistema, fechada.
std::unique_ptr<IPortaSerial> CriarPortaSerial();

} // namespace zelq
