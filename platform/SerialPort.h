// Porta serial sobre termios (POSIX). Aceita pseudo-terminais, que os testes e o
// simulador usam. Uma thread é dona de um TSerialPort e só ela o usa (a da
// janela, ou a de leitura do servidor); a interrupção (DefinirInterrupcao) é o
// único jeito de outra thread agir sobre ele. Nada aqui processa eventos. Tempos
// em milissegundos.
//
// Modelo de erro: toda falha grava LastError/LastErrorDesc; com RaiseExcept
// ligado ela também lança ESerialError ("Communication error %d: %s"). Os
// códigos próprios estão abaixo; os demais são errno com o texto do sistema.
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "platform/Trafego.h"
#include "platform/Transporte.h"

#include <cstdint>
#include <string>
#include <string_view>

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

class TSerialPort final : public ITransporte {
public:
    TSerialPort();
    ~TSerialPort() override; // fecha a porta se aberta
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    bool RaiseExcept() const { return fRaiseExcept; }
    void SetRaiseExcept(bool v) { fRaiseExcept = v; }
    // Quanto uma escrita pode bloquear antes de abortar com 9997.
    int DeadlockTimeout() const { return fDeadlockTimeout; }
    void SetDeadlockTimeout(int ms) { fDeadlockTimeout = ms; }
    // Cada espera de RecvTerminated é limitada, não a chamada inteira.
    bool InterPacketTimeout() const { return fInterPacketTimeout; }
    void SetInterPacketTimeout(bool v) { fInterPacketTimeout = v; }
    // Limite de RecvTerminated; 0 = sem limite.
    int MaxLineLength() const { return fMaxLineLength; }
    void SetMaxLineLength(int n) { fMaxLineLength = n; }

    int LastError() const { return fLastError; }
    const std::string& LastErrorDesc() const { return fLastErrorDesc; }
    bool InstanceActive() const { return fFd >= 0; }
    // Caminho do dispositivo aberto, com links resolvidos ("/dev/ttyUSB0"); vazio fechada.
    const std::string& Dispositivo() const { return fDispositivo; }
    // O dispositivo sumiu (EIO, ENXIO, ENODEV, outro lado desligou): só fechar e
    // abrir de novo pelo nome traz a porta de volta. Vale até o próximo Connect
    // ou CloseSocket; a mensagem é a do erro que a perdeu.
    bool PortaPerdida() const { return !fFalhaDePerda.empty(); }
    const std::string& FalhaDePerda() const { return fFalhaDePerda; }
    // Confere sem esperar se o outro lado desligou (POLLHUP/POLLERR); marca a perda.
    bool VerificarDesligamento();
    // O nome usado no Connect leva hoje a outro dispositivo (o link de COMn foi
    // trocado, por exemplo para um adaptador novo).
    bool AlvoMudou() const;
    // Descritor aberto, ou -1 (diagnóstico e testes).
    int Handle() const { return fFd; }
    // Um descritor (um eventfd, por exemplo) que, legível, interrompe a espera em
    // curso e faz cada envio e recepção seguintes falharem com 10010 na hora: quem
    // para um serviço não espera o prazo da balança. -1 desliga.
    void DefinirInterrupcao(int fd) { fInterrupcao = fd; }
    // Quem recebe cada byte enviado e recebido e cada evento da porta (purga,
    // aberta, fechada, perdida, linha); nulo desliga e não custa nada. Não é dono:
    // o ouvinte vive mais que a porta ou é desligado antes de morrer.
    void DefinirOuvinte(IOuvinteDeTrafego* ouvinte) { fOuvinte = ouvinte; }
    IOuvinteDeTrafego* Ouvinte() const { return fOuvinte; }

    // Abre exclusivo, modo cru, RTS e DTR ligados, tudo purgado.
    void Connect(const std::string& comport);
    // paridade: N, O, E, M, S (qualquer caixa; outra letra mantém a atual).
    // stop: 0 = 1, 1 = 1,5 (só com 5 bits), 2 = 2.
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow);
    void SetRTS(bool v);
    void SetDTR(bool v);
    bool CTS();
    bool DSR();
    void CloseSocket();
    void Purge() override;
    void SendString(const std::string& dados) override;
    std::string RecvPacket(int timeout) override;
    std::string RecvTerminated(int timeout, const std::string& terminador) override;
    int WaitingDataEx() override;
    void Devolver(std::string dados) override;

private:
    void Limpar() {
        fLastError = 0;
        fLastErrorDesc.clear();
    }
    // Único ponto que transforma uma falha em erro (e, se preciso, em exceção).
    void Falhar(int codigo, const std::string& descricao);
    void FalharErrno(int codigoErrno);
    // Abertura recusada: o texto do sistema, o dispositivo tentado e o que fazer.
    void FalharAoAbrir(int codigoErrno, const std::string& nome, const std::string& caminho);
    // Toda recusa de abertura passa por aqui: vira um evento do tráfego com o motivo.
    void RecusarAbertura(int codigo, const std::string& descricao);
    bool ExigirConexao();
    // A interrupção foi pedida (e a falha já registrada).
    bool Interrompida();
    void Registrar(TSentido sentido, std::string_view dados) {
        if (fOuvinte)
            fOuvinte->Trafego({std::chrono::steady_clock::now(), sentido, std::string(dados)});
    }
    bool LinhaDeModem(int bit, bool ligar);
    bool LerLinhaDeModem(int bit);
    // Lê tudo o que já espera na porta (sem bloquear); falso em erro.
    bool LerDisponivel(std::string& destino);
    bool VerificarErrosDeLinha();

    struct TContadores {
        int frame = 0, overrun = 0, parity = 0;
    };
    // Contadores de erros de linha do driver; falso onde não há (pty).
    bool LerContadores(TContadores& contadores) const;

    int fFd = -1;
    int fInterrupcao = -1;
    IOuvinteDeTrafego* fOuvinte = nullptr;
    bool fRaiseExcept = false;
    bool fInterPacketTimeout = true;
    int fDeadlockTimeout = 30000;
    int fMaxLineLength = 0;
    int fLastError = 0;
    std::string fLastErrorDesc;
    std::string fSobra; // o que veio depois do terminador
    std::string fNome;  // como o Connect recebeu
    std::string fDispositivo;
    std::string fFalhaDePerda;
    TContadores fContadores;
};

} // namespace zelq
