// O que toda porta serial faz igual, em qualquer sistema: as opções, o último
// erro e a exceção, a perda, o ouvinte do tráfego, a interrupção nas pausas, a
// sobra devolvida e a recepção até um terminador. Cada sistema põe por cima a
// abertura, a linha e a espera pelos bytes (posix/SerialPort, win32/SerialPort).
#pragma once

#include "platform/Erros.h"
#include "platform/PortaSerial.h"

#include <string>
#include <string_view>

namespace zelq {

class TPortaSerialComum : public IPortaSerial {
public:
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
    const std::string& Dispositivo() const override { return fDispositivo; }
    bool PortaPerdida() const override { return !fFalhaDePerda.empty(); }
    const std::string& FalhaDePerda() const override { return fFalhaDePerda; }
    void DefinirInterrupcao(const TInterrupcao* interrupcao) override { fInterrompe = interrupcao; }
    // As pausas do protocolo também acordam com a interrupção.
    void Esperar(std::chrono::milliseconds duracao) override;
    void DefinirOuvinte(IOuvinteDeTrafego* ouvinte) override { fOuvinte = ouvinte; }
    IOuvinteDeTrafego* Ouvinte() const override { return fOuvinte; }

    std::string RecvTerminated(int timeout, const std::string& terminador) override;
    void Devolver(std::string dados) override { fSobra.insert(0, dados); }

protected:
    TPortaSerialComum() = default;
    ~TPortaSerialComum() override = default;

    void Limpar() {
        fLastError = 0;
        fLastErrorDesc.clear();
    }
    // Único ponto que transforma uma falha em erro (e, se preciso, em exceção);
    // 'perda' diz que ela tirou a porta aberta do ar (marca a perda uma vez).
    // perda: a falha (do sistema) diz que o dispositivo foi embora.
    void AnotarFalha(int codigo, const std::string& descricao, TOrigemDoErro origem, bool perda);
    // A perda vista sem uma operação falhar (o outro lado desligou).
    void MarcarPerda(int codigo, const std::string& descricao);
    // Uma abertura recusada pelo sistema: a linha do tráfego e a falha.
    void Registrar(TSentido sentido, std::string_view dados) {
        if (fOuvinte)
            fOuvinte->Trafego({std::chrono::steady_clock::now(), sentido, std::string(dados)});
    }
    // A linha aplicada vira um evento do tráfego ("linha 9600 8N1 xon/xoff"); sem
    // paridade dada, a letra que ficou.
    void RegistrarLinha(const TParametrosDeLinha& linha, bool paridadeDada, char letra,
                        bool softflow, bool hardflow);
    // Toda recusa de abertura vira um evento do tráfego com o motivo.
    void RegistrarRecusa(int codigo, const std::string& descricao);
    // A interrupção foi pedida: anota o 10010 e responde verdadeiro.
    bool Interrompida();
    // Esquece o estado da porta aberta (sobra, dispositivo, perda).
    void EsquecerPorta();

    const TInterrupcao* fInterrompe = nullptr;
    bool fInterPacketTimeout = true;
    int fDeadlockTimeout = 30000;
    int fMaxLineLength = 0;
    int fLastError = 0;
    std::string fSobra; // o que veio depois do terminador, ou foi devolvido
    std::string fDispositivo;
    bool fRaiseExcept = false;

private:
    IOuvinteDeTrafego* fOuvinte = nullptr;
    std::string fLastErrorDesc;
    std::string fFalhaDePerda;
};

} // namespace zelq
