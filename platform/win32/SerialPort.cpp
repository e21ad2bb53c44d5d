/*
 * Drives a COM port with overlapped Win32 calls, so that a send or a one-byte read can end by
 * completion, by deadline or by interruption. Connect opens the device and leaves it purged,
 * Config rewrites the line settings, and SendString and RecvPacket go through Aguardar when they
 * have to wait. The overlapped operations share the single event fEvento, so only one may be in
 * progress at a time. Failures go through Falhar or FalharSistema, which tell the module's own
 * codes from those of Windows.
 */
#include "platform/win32/SerialPort.h"

#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/Prazo.h"
#include "platform/RecusaDePorta.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <timeapi.h>

#include <utility>

namespace zelq {

namespace {

// Erros que dizem que o adaptador foi embora, não que uma operação falhou: no
// Windows um USB-serial retirado dá acesso negado ou comando ruim, não um fim.
bool ErroDePerda(DWORD codigo) {
    return codigo == ERROR_ACCESS_DENIED || codigo == ERROR_BAD_COMMAND ||
           codigo == ERROR_DEVICE_NOT_CONNECTED || codigo == ERROR_GEN_FAILURE ||
           codigo == ERROR_INVALID_HANDLE || codigo == ERROR_FILE_NOT_FOUND ||
           codigo == ERROR_DEVICE_REMOVED;
}

BYTE ParidadeDoDcb(TZelqSerialParity p) {
    switch (p) {
    case TZelqSerialParity::pOdd:
        return ODDPARITY;
    case TZelqSerialParity::pEven:
        return EVENPARITY;
    case TZelqSerialParity::pMark:
        return MARKPARITY;
    case TZelqSerialParity::pSpace:
        return SPACEPARITY;
    case TZelqSerialParity::pNone:
        break;
    }
    // Reached by pNone and by a value outside the enumerators, so the DCB gets a defined parity
    // either way.
    return NOPARITY;
}

} // namespace

// Ctrl+C e fechar o console terminam o processo na hora (o tratador padrão do
// Windows), e o sistema fecha a porta: não há exclusividade a desfazer.
void LiberarPortasNosSinais() {}

std::unique_ptr<IPortaSerial> CriarPortaSerial() {
    return std::make_unique<TSerialPort>();
}

// Manual reset, because Aguardar waits on this event and GetOverlappedResult may wait on it again;
// an auto-reset event would be consumed by the first wait. Each operation therefore resets it
// before starting.
TSerialPort::TSerialPort() : fEvento(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

TSerialPort::~TSerialPort() {
    // Exceptions go off first: CloseSocket can report a failure, and a throw leaving a destructor
    // ends the program.
    fRaiseExcept = false;
    CloseSocket();
}

void TSerialPort::Falhar(int codigo, const std::string& descricao) {
    AnotarFalha(codigo, descricao, TOrigemDoErro::Porta, false);
}

// A code counts as a lost adapter only while fPorta holds the port. ERROR_INVALID_HANDLE from a
// read marks the loss; the same code from closing does not, since CloseSocket has already emptied
// fPorta.
void TSerialPort::FalharNoSistema(unsigned long codigo, const std::string& descricao) {
    AnotarFalha(static_cast<int>(codigo), descricao, TOrigemDoErro::Sistema,
                fPorta && ErroDePerda(codigo));
}

void TSerialPort::FalharSistema(unsigned long codigo) {
    FalharNoSistema(codigo, TextoDoSistema(static_cast<int>(codigo)));
}

bool TSerialPort::ExigirConexao() {
    if (fPorta)
        return true;
    Falhar(ErrNotConnected, "Instance not yet connected");
    return false;
}

void TSerialPort::Connect(const std::string& comport) {
    Limpar();
    // An open port is not replaced: CloseSocket has to come before another Connect.
    if (fPorta)
        return Falhar(ErrAlreadyOwned, "Instance already in use");
    const std::string caminho = CaminhoDaPorta(comport);
    // Exclusiva (sem compartilhar) e sobreposta: toda espera pode ser interrompida.
    THandle aberta(::CreateFileW(Largo(caminho).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    const HANDLE h = aberta.Get();
    if (!h) {
        // Read at once, since building the message makes other system calls that can overwrite the
        // last error.
        const DWORD erro = ::GetLastError();
        return RegistrarRecusa(static_cast<int>(erro),
                               TextoDoSistema(static_cast<int>(erro)) +
                                   ExplicarRecusa(static_cast<int>(erro), comport, caminho));
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Tempos zerados: a leitura espera até ter os bytes pedidos, e quem limita a
    // espera é o WaitForMultipleObjects.
    COMMTIMEOUTS tempos{};
    // Also the test that the path is a serial device: something else may open with CreateFileW and
    // still fail here. The handle is still local, so the object stays closed.
    if (!::GetCommState(h, &dcb) || !::SetCommTimeouts(h, &tempos)) {
        const DWORD erro = ::GetLastError();
        return RegistrarRecusa(static_cast<int>(erro), TextoDoSistema(static_cast<int>(erro)) +
                                                           " (" + comport + " → " + caminho +
                                                           " não é uma porta serial)");
    }
    ::SetupComm(h, 4096, 4096);
    // Only binary mode and the two control lines change here; speed, size and parity stay as the
    // driver had them until Config runs.
    dcb.fBinary = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    ::SetCommState(h, &dcb);
    // Enquanto a porta está aberta o relógio do Windows anda de 1 em 1 ms: a pausa
    // adaptativa espera 2 ou 3 ms de silêncio, e o tique padrão é de 15,6 ms.
    ::timeBeginPeriod(1);
    // From here the object counts as open, and CloseSocket owes the timeEndPeriod that pairs with
    // the call above. The refusals before this point return without that debt.
    fPorta = std::move(aberta);
    EsquecerPorta();
    fDispositivo = caminho;
    Registrar(TSentido::Evento, "aberta " + fDispositivo);
    // Must follow the move into fPorta, because Purge requires a connection. It drops bytes queued
    // before this session.
    Purge();
}

void TSerialPort::Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) {
    Limpar();
    if (!ExigirConexao())
        return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the current DCB, so the fields not assigned below keep their values.
    if (!::GetCommState(fPorta.Get(), &dcb))
        return FalharSistema(::GetLastError());
    // Checked before the casts below: a negative baud would turn into a huge DWORD, and stop is
    // cast straight to the enum.
    if (baud <= 0 || bits < 5 || bits > 8 || stop < 0 || stop > 2)
        return FalharSistema(ERROR_INVALID_PARAMETER);
    const std::optional<TZelqSerialParity> novaParidade = ParidadeDaLetra(parity);
    const TParametrosDeLinha linha{baud, bits, novaParidade.value_or(TZelqSerialParity::pNone),
                                   static_cast<TZelqSerialStop>(stop)};
    if (const std::string problema = linha.Problema(); !problema.empty())
        return FalharNoSistema(ERROR_INVALID_PARAMETER,
                               TextoDoSistema(ERROR_INVALID_PARAMETER) + ". " + problema);
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = static_cast<BYTE>(bits);
    // A letter that ParidadeDaLetra does not recognise leaves the port's parity alone, although
    // the check above treated it as pNone.
    if (novaParidade) {
        dcb.Parity = ParidadeDoDcb(*novaParidade);
        dcb.fParity = *novaParidade != TZelqSerialParity::pNone;
    }
    // stop is an index, not a count of bits: 0 gives one, 1 gives one and a half, 2 gives two.
    dcb.StopBits = stop == 0 ? ONESTOPBIT : stop == 1 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb.fOutX = dcb.fInX = softflow;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.fOutxCtsFlow = hardflow;
    // With handshake the driver moves RTS by itself, and SetRTS cannot set it until Config runs
    // again without hardflow.
    dcb.fRtsControl = hardflow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    if (!::SetCommState(fPorta.Get(), &dcb))
        return FalharSistema(::GetLastError());
    // Recorded only after the driver accepted the DCB, so refused settings are not noted as the
    // line in use.
    RegistrarLinha(linha, novaParidade.has_value(), parity, softflow, hardflow);
}

void TSerialPort::SetRTS(bool v) {
    if (fPorta)
        ::EscapeCommFunction(fPorta.Get(), v ? SETRTS : CLRRTS);
}

void TSerialPort::SetDTR(bool v) {
    if (fPorta)
        ::EscapeCommFunction(fPorta.Get(), v ? SETDTR : CLRDTR);
}

void TSerialPort::CloseSocket() {
    Limpar();
    if (!fPorta)
        return;
    // Taken out of fPorta first, so InstanceActive is already false if a later step fails, and a
    // second call does nothing.
    THandle fechando = std::move(fPorta);
    const HANDLE h = fechando.Get();
    ::PurgeComm(h, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    ::EscapeCommFunction(h, CLRRTS);
    ::EscapeCommFunction(h, CLRDTR);
    ::timeEndPeriod(1);
    Registrar(TSentido::Evento, "fechada");
    EsquecerPorta();
    // Reported last, when the port's state is already forgotten, because FalharSistema may throw.
    if (const DWORD erro = fechando.Fechar())
        FalharSistema(erro);
}

void TSerialPort::Purge() {
    Limpar();
    if (!ExigirConexao())
        return;
    // Bytes kept on this side go too; otherwise the next RecvPacket would deliver an old answer
    // after the purge.
    fSobra.clear();
    Registrar(TSentido::Evento, "purga");
    if (!::PurgeComm(fPorta.Get(), PURGE_RXCLEAR | PURGE_TXCLEAR))
        FalharSistema(::GetLastError());
}

TSerialPort::TFim TSerialPort::Aguardar(void* sobreposta, int ms, unsigned long& transferidos) {
    auto* ov = static_cast<OVERLAPPED*>(sobreposta);
    HANDLE esperas[2] = {ov->hEvent,
                         fInterrompe ? reinterpret_cast<HANDLE>(fInterrompe->Nativo()) : nullptr};
    // The interruption is optional. A null or invalid handle in the array would make the whole
    // wait fail, so the count drops to 1.
    const DWORD quantas = esperas[1] && esperas[1] != INVALID_HANDLE_VALUE ? 2 : 1;
    const DWORD r =
        ::WaitForMultipleObjects(quantas, esperas, FALSE, static_cast<DWORD>(ms < 0 ? 0 : ms));
    // The operation comes first in the array, so it wins when both handles are signalled. A failed
    // wait is treated like an expired deadline.
    TFim fim = r == WAIT_OBJECT_0       ? TFim::Feita
               : r == WAIT_OBJECT_0 + 1 ? TFim::Interrompida
                                        : TFim::Prazo;
    if (fim != TFim::Feita)
        ::CancelIoEx(fPorta.Get(), ov);
    // Sempre até o fim: a estrutura e o buffer não podem sair antes do sistema.
    DWORD n = 0;
    if (!::GetOverlappedResult(fPorta.Get(), ov, &n, TRUE)) {
        const DWORD erro = ::GetLastError();
        // After the cancel above, an aborted operation is the expected end and keeps Prazo or
        // Interrompida. Aborted without that cancel, it is a real error.
        if (erro != ERROR_OPERATION_ABORTED || fim == TFim::Feita) {
            FalharSistema(erro);
            return TFim::Erro;
        }
    } else if (fim != TFim::Feita && n > 0) {
        fim = TFim::Feita; // acabou junto com o prazo: vale o que veio
    }
    // Not reached on Erro, so callers start their counter at zero.
    transferidos = n;
    if (fim == TFim::Interrompida)
        Falhar(ErrInterrompida, "Operação interrompida");
    else if (fim == TFim::Prazo)
        Falhar(ErrTimeout, "Timeout during operation");
    return fim;
}

void TSerialPort::SendString(const std::string& dados) {
    Limpar();
    if (!ExigirConexao() || Interrompida() || dados.empty())
        return;
    OVERLAPPED ov{};
    ov.hEvent = fEvento.Get();
    ::ResetEvent(ov.hEvent);
    DWORD n = 0;
    if (!::WriteFile(fPorta.Get(), dados.data(), static_cast<DWORD>(dados.size()), nullptr, &ov) &&
        ::GetLastError() != ERROR_IO_PENDING)
        return FalharSistema(::GetLastError());
    // O envio só volta quando os bytes saíram: a pausa do protocolo conta dali.
    if (Aguardar(&ov, fDeadlockTimeout, n) != TFim::Feita)
        return;
    Registrar(TSentido::Envio, std::string_view(dados).substr(0, n));
    // A short write still logs what went out: with 3 of 10 bytes sent, those 3 are recorded and
    // then the timeout is reported.
    if (n < dados.size())
        Falhar(ErrTimeout, "Timeout during operation");
}

// ClearCommError clears the error flags as it reads them, so a line error is seen once. When
// several are set, framing is reported before overrun, and overrun before parity. naFila is filled
// even when a line error returns false.
bool TSerialPort::Estado(unsigned long& naFila) {
    DWORD erros = 0;
    COMSTAT estado{};
    if (!::ClearCommError(fPorta.Get(), &erros, &estado)) {
        FalharSistema(::GetLastError());
        return false;
    }
    naFila = estado.cbInQue;
    if (erros & CE_FRAME)
        Falhar(ErrFrame, "Receive framing error");
    else if (erros & (CE_OVERRUN | CE_RXOVER))
        Falhar(ErrOverrun, "Receive Overrun Error");
    else if (erros & CE_RXPARITY)
        Falhar(ErrRxParity, "Receive Parity Error");
    else
        return true;
    return false;
}

bool TSerialPort::LerDisponivel(std::string& destino) {
    unsigned long naFila = 0;
    if (!Estado(naFila))
        return false;
    if (naFila == 0)
        return true;
    // Asks for exactly what is queued: with the zeroed timeouts, one byte more would keep the read
    // waiting.
    std::string buf(naFila, '\0');
    OVERLAPPED ov{};
    ov.hEvent = fEvento.Get();
    ::ResetEvent(ov.hEvent);
    if (!::ReadFile(fPorta.Get(), buf.data(), naFila, nullptr, &ov) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        FalharSistema(::GetLastError());
        return false;
    }
    // Os bytes já estão lá: a leitura acaba na hora.
    DWORD n = 0;
    if (!::GetOverlappedResult(fPorta.Get(), &ov, &n, TRUE)) {
        FalharSistema(::GetLastError());
        return false;
    }
    buf.resize(n);
    Registrar(TSentido::Recepcao, buf);
    destino += buf;
    return true;
}

bool TSerialPort::EsperarUmByte(int ms, std::string& destino) {
    char c = 0;
    OVERLAPPED ov{};
    ov.hEvent = fEvento.Get();
    ::ResetEvent(ov.hEvent);
    // One byte only, because the read ends when its full count has arrived. c and ov live on this
    // stack, so Aguardar has to see the operation finished before returning.
    if (!::ReadFile(fPorta.Get(), &c, 1, nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING) {
        FalharSistema(::GetLastError());
        return false;
    }
    unsigned long n = 0;
    if (Aguardar(&ov, ms, n) != TFim::Feita || n == 0)
        return false;
    Registrar(TSentido::Recepcao, std::string_view(&c, 1));
    destino += c;
    return true;
}

std::string TSerialPort::RecvPacket(int timeout) {
    Limpar();
    if (!ExigirConexao())
        return {};
    // Leftovers come first and are followed by the queue, which keeps arrival order. The timeout
    // applies only when both are empty. If 7 bytes are on their way, the wait takes the first, the
    // next read takes those already queued, and the rest is left for another call.
    std::string dados = std::exchange(fSobra, std::string());
    if (!LerDisponivel(dados))
        return {};
    if (!dados.empty())
        return dados;
    if (Interrompida() || !EsperarUmByte(timeout, dados))
        return {};
    // O resto do que chegou junto com o primeiro byte.
    if (!LerDisponivel(dados))
        return {};
    return dados;
}

bool TSerialPort::VerificarDesligamento() {
    if (!fPorta)
        return false;
    if (PortaPerdida())
        return true;
    DWORD erros = 0;
    COMSTAT estado{};
    if (!::ClearCommError(fPorta.Get(), &erros, &estado)) {
        const DWORD codigo = ::GetLastError();
        // Other failures leave the answer as it was; only codes that mean a departed adapter mark
        // the loss.
        if (ErroDePerda(codigo))
            MarcarPerda(static_cast<int>(codigo), TextoDoSistema(static_cast<int>(codigo)));
    }
    return PortaPerdida();
}

int TSerialPort::WaitingDataEx() {
    // Leftovers are counted alone: with 5 held here and 3 in the driver, the result is 5. A closed
    // port or a failed query gives 0.
    if (!fSobra.empty())
        return static_cast<int>(fSobra.size());
    DWORD erros = 0;
    COMSTAT estado{};
    if (!fPorta || !::ClearCommError(fPorta.Get(), &erros, &estado))
        return 0;
    return static_cast<int>(estado.cbInQue);
}

} // namespace zelq
