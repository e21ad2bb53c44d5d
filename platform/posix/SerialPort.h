// A porta serial sobre termios (POSIX). Aceita pseudo-terminais, que os testes e
// o simulador usam. Nada aqui processa eventos. Tempos em milissegundos; os
// erros são errno com o texto do sistema, além dos códigos de PortaSerial.h.
#pragma once

#include "platform/PortaSerial.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelq {

class TSerialPort final : public IPortaSerial {
public:
    TSerialPort();
    ~TSerialPort() override; // fecha a porta se aberta
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    bool RaiseExcept() const override { return fRaiseExcept; }
    void SetRaiseExcept(bool v) override { fRaiseExcept = v; }
    int DeadlockTimeout() const override { return fDeadlockTimeout; }
    void SetDeadlockTimeout(int ms) override { fDeadlockTimeout = ms; }
    bool InterPacketTimeout() const override { return fInterPacketTimeout; }
    void SetInterPacketTimeout(bool v) override { fInterPacketTimeout = v; }
    int MaxLineLength() const override { return fMaxLineLength; }
    void SetMaxLineLength(int n) override { fMaxLineLength = n; }

    int LastError() const override { return fLastError; }
    const std::string& LastErrorDesc() const override { return fLastErrorDesc; }
    bool InstanceActive() const override { return fFd >= 0; }
    const std::string& Dispositivo() const override { return fDispositivo; }
    bool PortaPerdida() const override { return !fFalhaDePerda.empty(); }
    const std::string& FalhaDePerda() const override { return fFalhaDePerda; }
    bool VerificarDesligamento() override;
    bool AlvoMudou() const override;
    // Descritor aberto, ou -1 (diagnóstico e testes).
    int Handle() const { return fFd; }
    void DefinirInterrupcao(const TInterrupcao* interrupcao) override {
        fInterrompe = interrupcao;
        fInterrupcao = interrupcao ? static_cast<int>(interrupcao->Nativo()) : -1;
    }
    // As pausas do protocolo também acordam com a interrupção.
    void Esperar(std::chrono::milliseconds duracao) override {
        if (fInterrompe)
            fInterrompe->Esperar(duracao);
        else
            Pausa(duracao);
    }
    void DefinirOuvinte(IOuvinteDeTrafego* ouvinte) override { fOuvinte = ouvinte; }
    IOuvinteDeTrafego* Ouvinte() const override { return fOuvinte; }

    void Connect(const std::string& comport) override;
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) override;
    void SetRTS(bool v) override;
    void SetDTR(bool v) override;
    bool CTS();
    bool DSR();
    void CloseSocket() override;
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
    const TInterrupcao* fInterrompe = nullptr;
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
