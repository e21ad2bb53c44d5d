// A porta serial do Windows (\\.\COMn), por E/S sobreposta: toda espera é um
// WaitForMultipleObjects com o fim da operação e a interrupção, e nada depende
// dos tempos de "voltar no primeiro byte" (o Wine não os cumpre). Os erros são os
// códigos do Windows com o texto do sistema, além dos de PortaSerial.h.
#pragma once

#include "platform/PortaSerial.h"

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
    bool InstanceActive() const override { return fPorta != nullptr; }
    const std::string& Dispositivo() const override { return fDispositivo; }
    bool PortaPerdida() const override { return !fFalhaDePerda.empty(); }
    const std::string& FalhaDePerda() const override { return fFalhaDePerda; }
    bool VerificarDesligamento() override;
    // No Windows o nome COMn não é um link: o alvo não muda.
    bool AlvoMudou() const override { return false; }
    void DefinirInterrupcao(const TInterrupcao* interrupcao) override { fInterrompe = interrupcao; }
    void Esperar(std::chrono::milliseconds duracao) override;
    void DefinirOuvinte(IOuvinteDeTrafego* ouvinte) override { fOuvinte = ouvinte; }
    IOuvinteDeTrafego* Ouvinte() const override { return fOuvinte; }

    void Connect(const std::string& comport) override;
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) override;
    void SetRTS(bool v) override;
    void SetDTR(bool v) override;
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
    void Falhar(int codigo, const std::string& descricao);
    void FalharSistema(unsigned long codigo);
    void RecusarAbertura(int codigo, const std::string& descricao);
    bool ExigirConexao();
    bool Interrompida();
    void Registrar(TSentido sentido, std::string_view dados) {
        if (fOuvinte)
            fOuvinte->Trafego({std::chrono::steady_clock::now(), sentido, std::string(dados)});
    }
    // Os bytes que esperam na porta e os erros de linha; falso em erro.
    bool Estado(unsigned long& naFila);
    // Lê tudo o que já espera na porta, sem bloquear; falso em erro.
    bool LerDisponivel(std::string& destino);
    // Espera um byte até o prazo (ou a interrupção); falso em erro, prazo ou interrupção.
    bool EsperarUmByte(int ms, std::string& destino);
    // Uma operação sobreposta até o fim, o prazo ou a interrupção (que a cancelam).
    enum class TFim { Feita, Prazo, Interrompida, Erro };
    TFim Aguardar(void* sobreposta, int ms, unsigned long& transferidos);

    void* fPorta = nullptr; // o HANDLE, ou nulo fechada
    void* fEvento = nullptr;
    const TInterrupcao* fInterrompe = nullptr;
    IOuvinteDeTrafego* fOuvinte = nullptr;
    bool fRaiseExcept = false;
    bool fInterPacketTimeout = true;
    int fDeadlockTimeout = 30000;
    int fMaxLineLength = 0;
    int fLastError = 0;
    std::string fLastErrorDesc;
    std::string fSobra;
    std::string fDispositivo;
    std::string fFalhaDePerda;
};

} // namespace zelq
