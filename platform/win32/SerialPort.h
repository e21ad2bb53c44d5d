// A porta serial do Windows (\\.\COMn), por E/S sobreposta: toda espera é um
// WaitForMultipleObjects com o fim da operação e a interrupção, e nada depende
// dos tempos de "voltar no primeiro byte" (o Wine não os cumpre). Os erros são os
// códigos do Windows com o texto do sistema, além dos de PortaSerial.h.
#pragma once

#include "platform/PortaSerialComum.h"
#include "platform/win32/Handle.h"

#include <string>
#include <string_view>

namespace zelq {

class TSerialPort final : public TPortaSerialComum {
public:
    TSerialPort();
    ~TSerialPort() override; // fecha a porta se aberta
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    bool InstanceActive() const override { return static_cast<bool>(fPorta); }
    bool VerificarDesligamento() override;
    // No Windows o nome COMn não é um link: o alvo não muda.
    bool AlvoMudou() const override { return false; }

    void Connect(const std::string& comport) override;
    void Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) override;
    void SetRTS(bool v) override;
    void SetDTR(bool v) override;
    void CloseSocket() override;
    void Purge() override;
    void SendString(const std::string& dados) override;
    std::string RecvPacket(int timeout) override;
    int WaitingDataEx() override;

private:
    // Um código próprio (ErrTimeout...); um do sistema, que pode dizer que o
    // dispositivo foi embora.
    void Falhar(int codigo, const std::string& descricao);
    void FalharNoSistema(unsigned long codigo, const std::string& descricao);
    void FalharSistema(unsigned long codigo);
    bool ExigirConexao();
    // Os bytes que esperam na porta e os erros de linha; falso em erro.
    bool Estado(unsigned long& naFila);
    // Lê tudo o que já espera na porta, sem bloquear; falso em erro.
    bool LerDisponivel(std::string& destino);
    // Espera um byte até o prazo (ou a interrupção); falso em erro, prazo ou interrupção.
    bool EsperarUmByte(int ms, std::string& destino);
    // Uma operação sobreposta até o fim, o prazo ou a interrupção (que a cancelam).
    enum class TFim { Feita, Prazo, Interrompida, Erro };
    TFim Aguardar(void* sobreposta, int ms, unsigned long& transferidos);

    THandle fPorta; // nenhum: fechada
    THandle fEvento;
};

} // namespace zelq
