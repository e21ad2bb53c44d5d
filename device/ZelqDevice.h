// Dispositivo serial do motor de protocolos: nome e tipo da porta, parâmetros
// de linha validados, abertura, fechamento e envio. Da thread dona do componente.
#pragma once

#include "platform/Componente.h"
#include "platform/PortaSerial.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zelq {

enum class TZelqHandShake : uint8_t { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };

// O bit (0 = menos significativo, até 31) está ligado em valor?
bool BitLigado(int32_t valor, int bit);

struct TPonto {
    int32_t X = 0; // linha
    int32_t Y = 0; // coluna
};

class TZelqDevice : public TComponent {
public:
    explicit TZelqDevice(TComponent* AOwner);
    // Destrói a porta (que se fecha); não chama Desativar.
    ~TZelqDevice() override = default;

    // Restaura os parâmetros de linha e PosImp; não toca a porta aberta.
    void SetDefaultValues();
    void Ativar();
    void Desativar();
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
    // Envia em pedaços de SendBytesCount com pausa de SendBytesInterval ms.
    void EnviaString(const std::string& AString);
    bool IsSerialPort() const;
    bool IsTXTFilePort() const;

    const std::string& Porta() const { return fsPorta; }
    void SetPorta(const std::string& V);
    int32_t TimeOut() const { return fsTimeOut; } // segundos
    void SetTimeOut(int32_t V);

    int32_t Baud() const { return fsBaud; }
    void SetBaud(int32_t V);
    int32_t Data() const { return fsData; }
    void SetData(int32_t V);
    TZelqSerialParity Parity() const;
    void SetParity(TZelqSerialParity V);
    TZelqSerialStop Stop() const;
    void SetStop(TZelqSerialStop V);
    int32_t SendBytesCount() const { return fsSendBytesCount; }
    void SetSendBytesCount(int32_t V) { fsSendBytesCount = V; }
    int32_t SendBytesInterval() const { return fsSendBytesInterval; } // ms
    void SetSendBytesInterval(int32_t V) { fsSendBytesInterval = V; }
    TZelqHandShake HandShake() const { return fsHandShake; }
    void SetHandShake(TZelqHandShake H);
    bool SoftFlow() const { return fsSoftFlow; }
    void SetSoftFlow(bool V);
    bool HardFlow() const { return fsHardFlow; }
    void SetHardFlow(bool V);
    bool ProcessMessages() const { return fProcessMessages; }
    char ParityLetter() const { return fsParity; }
    int32_t StopCode() const { return fsStop; }
    TParametrosDeLinha Linha() const { return {fsBaud, fsData, Parity(), Stop()}; }
    // A linha inteira de uma vez: recusa como SetBaud e SetData, sem mudar nada,
    // e aplica à porta aberta uma vez só.
    void SetLinha(const TParametrosDeLinha& linha);
    // A linha na notação de sempre: "9600 8N1", "4800 7E2", "2400 5N1,5".
    std::string TextoDaLinha() const { return Linha().Texto(); }

    // A porta serial deste sistema (CriarPortaSerial).
    IPortaSerial& Serial() { return *fSerial; }
    const IPortaSerial& Serial() const { return *fSerial; }
    TPonto PosImp;

    // Por onde os drivers falam com a balança: a porta serial, ou o transporte
    // dado (o de memória nos testes), que não é aberto nem fechado por Ativar.
    ITransporte& Transporte() { return fTransporte ? *fTransporte : *fSerial; }
    // Não é dono; nulo volta à porta serial.
    void DefinirTransporte(ITransporte* transporte) { fTransporte = transporte; }

private:
    void AplicaParametrosSerial();
    int PrazoDeTransferencia() const; // TimeOut em ms
    void EnviaPelaSerial(const std::string& AString);
    void GravaNoArquivo(const std::string& AString);
    // Corta o texto em pedaços e pausa depois de cada um.
    template <class F> void PorPedacos(const std::string& texto, F enviar);

    bool fsHardFlow = false;
    bool fsSoftFlow = false;
    char fsParity = 'N';
    int32_t fsData = 8;
    int32_t fsBaud = 9600;
    int32_t fsStop = 0;
    std::string fsPorta;
    int32_t fsTimeOut = 3;
    bool fsAtivo = false;
    TZelqHandShake fsHandShake = TZelqHandShake::hsNenhum;
    int32_t fsSendBytesCount = 0;
    int32_t fsSendBytesInterval = 0;
    bool fProcessMessages = true;
    std::unique_ptr<IPortaSerial> fSerial = CriarPortaSerial();
    ITransporte* fTransporte = nullptr;
};

} // namespace zelq
