// A porta serial sobre termios (POSIX). Aceita pseudo-terminais, que os testes e
// o simulador usam. Nada aqui processa eventos. Tempos em milissegundos; os
// erros são errno com o texto do sistema, além dos códigos de PortaSerial.h.
#pragma once

#include "platform/PortaSerialComum.h"
#include "platform/posix/Descritor.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelq {

class TSerialPort final : public TPortaSerialComum {
public:
    TSerialPort();
    ~TSerialPort() override; // fecha a porta se aberta
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    bool InstanceActive() const override { return fPorta.Aberto(); }
    bool VerificarDesligamento() override;
    bool AlvoMudou() const override;
    // Descritor aberto, ou -1 (diagnóstico e testes).
    int Handle() const { return fPorta.Fd(); }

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
    int WaitingDataEx() override;

private:
    // Único ponto que transforma uma falha em erro (e, se preciso, em exceção).
    // Um código próprio (ErrTimeout...); um do sistema, que pode dizer que o
    // dispositivo foi embora.
    void Falhar(int codigo, const std::string& descricao);
    void FalharNoSistema(int codigoErrno, const std::string& descricao);
    void FalharErrno(int codigoErrno);
    // Abertura recusada: o texto do sistema, o dispositivo tentado e o que fazer.
    void FalharAoAbrir(int codigoErrno, const std::string& nome, const std::string& caminho);
    bool ExigirConexao();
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

    TDescritor fPorta; // fechado: a porta não está aberta
    std::string fNome; // como o Connect recebeu
    TContadores fContadores;
};

} // namespace zelq
