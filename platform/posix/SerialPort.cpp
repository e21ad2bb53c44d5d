/*
 * Drives a serial port through Linux ioctls, with exclusive access, raw mode, free choice of speed
 * and detection of line errors. Connect claims the device, Config sets the line, SendString and
 * RecvPacket move bytes, and CloseSocket gives the device back. Waits poll the port together with
 * the interruption's eventfd, so another thread can end them early, and each transfer runs under a
 * single deadline. Open descriptors also sit in an atomic table, from which a signal handler lifts
 * the exclusivity before the process dies.
 */
#include "platform/posix/SerialPort.h"

#include "platform/posix/Termios.h"

#include "platform/Caminhos.h"
#include "platform/ConsoleDoSistema.h"
#include "platform/Erros.h"
#include "platform/Pausa.h"
#include "platform/Prazo.h"
#include "platform/RecusaDePorta.h"

// A interface do kernel (termios2) permite qualquer velocidade com BOTHER e
// CMSPAR; por isso esta unidade não inclui <termios.h> da libc.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <utility>

namespace zelq {

namespace {

// Descritores abertos (mais 1; 0 é vaga livre), lidos pelo tratador de sinais.
constexpr int MaxPortasAbertas = 16;
std::atomic<int> gAbertas[MaxPortasAbertas];

// Compare-exchange keeps two threads that open ports at once from taking the same slot. With all
// 16 slots taken, the descriptor simply isn't recorded and the signal handler doesn't reach it.
void RegistrarAberta(int fd) {
    for (auto& vaga : gAbertas) {
        int livre = 0;
        if (vaga.compare_exchange_strong(livre, fd + 1))
            return;
    }
}

void RegistrarFechada(int fd) {
    for (auto& vaga : gAbertas) {
        // Set anew for each slot, because a failed compare_exchange_strong overwrites it with the
        // value it found.
        int esta = fd + 1;
        if (vaga.compare_exchange_strong(esta, 0))
            return;
    }
}

// After the release, the default action is restored and the signal raised again, so the process
// still ends by that signal and its parent sees the right status. The order matters: raising it
// with this handler still installed would only run the handler again.
extern "C" void LiberarETerminar(int sinal) {
    // Só chamadas de sistema aqui: é um tratador de sinal.
    for (auto& vaga : gAbertas)
        if (const int fd = vaga.load() - 1; fd >= 0)
            ::ioctl(fd, TIOCNXCL);
    ::signal(sinal, SIG_DFL);
    ::raise(sinal);
}

// Erros que dizem que o dispositivo foi embora, não que uma operação falhou.
bool ErroDePerda(int codigo) {
    return codigo == EIO || codigo == ENXIO || codigo == ENODEV;
}

// O eventfd da interrupção, esperado junto com a porta; -1 sem interrupção.
int FdDaInterrupcao(const TInterrupcao* interrupcao) {
    return interrupcao ? static_cast<int>(interrupcao->Nativo()) : -1;
}

} // namespace

// The handler runs just where these signals aren't blocked. Threads that inherit the mask set by
// TPedidoDeFim leave them to its sigwait instead.
void LiberarPortasNosSinais() {
    struct sigaction acao {};
    acao.sa_handler = LiberarETerminar;
    ::sigaction(SIGINT, &acao, nullptr);
    ::sigaction(SIGTERM, &acao, nullptr);
}

std::unique_ptr<IPortaSerial> CriarPortaSerial() {
    return std::make_unique<TSerialPort>();
}

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort() {
    // Cleared first because CloseSocket can end in FalharErrno, and an exception leaving a
    // destructor would terminate the program.
    fRaiseExcept = false;
    CloseSocket();
}

void TSerialPort::Falhar(int codigo, const std::string& descricao) {
    AnotarFalha(codigo, descricao, TOrigemDoErro::Porta, false);
}

// A loss needs a port that is already open: ENXIO from a failed open is a refusal, the same code
// from a later read means the device went away.
void TSerialPort::FalharNoSistema(int codigoErrno, const std::string& descricao) {
    AnotarFalha(codigoErrno, descricao, TOrigemDoErro::Sistema,
                fPorta.Aberto() && ErroDePerda(codigoErrno));
}

void TSerialPort::FalharErrno(int codigoErrno) {
    FalharNoSistema(codigoErrno, TextoDoSistema(codigoErrno));
}

void TSerialPort::FalharAoAbrir(int codigoErrno, const std::string& nome,
                                const std::string& caminho) {
    RegistrarRecusa(codigoErrno,
                    TextoDoSistema(codigoErrno) + ExplicarRecusa(codigoErrno, nome, caminho));
}

bool TSerialPort::ExigirConexao() {
    if (fPorta.Aberto())
        return true;
    Falhar(ErrNotConnected, "Instance not yet connected");
    return false;
}

// Works on a local descriptor and moves it into fPorta only after the lock, the exclusivity and
// raw mode are done, so a refused attempt leaves the object unconnected.
void TSerialPort::Connect(const std::string& comport) {
    Limpar();
    if (fPorta.Aberto())
        return Falhar(ErrAlreadyOwned, "Instance already in use");
    const std::string caminho = CaminhoDaPorta(comport);
    // Antes de qualquer open ou ioctl: o console do sistema não é tocado.
    if (EConsoleDoSistema(caminho, DispositivosDeConsole()))
        return RegistrarRecusa(EBUSY, TextoDoSistema(EBUSY) + ExplicarConsole(comport, caminho));
    TDescritor aberto(::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!aberto.Aberto())
        return FalharAoAbrir(errno, comport, caminho);
    const int fd = aberto.Fd();
    // Exclusiva: TIOCEXCL barra outros open() (menos o do root) e o flock barra
    // quem também pede o lock, inclusive outro processo rodando como root.
    int erro = 0;
    struct termios2 t {};
    // LOCK_NB fails at once instead of waiting for the other holder. EWOULDBLOCK becomes EBUSY so
    // that ExplicarRecusa looks up who has the port.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        erro = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (::ioctl(fd, TCGETS2, &t) != 0)
        erro = errno; // não é um terminal
    if (erro == 0) {
        ::ioctl(fd, TIOCEXCL);
        // Modo cru: bytes como vêm, sem eco, sem fim de linha traduzido.
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF | IXANY);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CLOCAL ignores the carrier line, so a cable without it doesn't hang up the port; CREAD
        // turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        // With both at 0, read returns at once, and can return 0 for a queue that is merely empty;
        // LerDisponivel depends on this.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (::ioctl(fd, TCSETS2, &t) != 0)
            erro = errno;
    }
    if (erro != 0)
        return FalharAoAbrir(erro, comport, caminho);
    fPorta = std::move(aberto);
    RegistrarAberta(fd);
    EsquecerPorta();
    fNome = comport;
    fDispositivo = CaminhoReal(caminho);
    fContadores = {};
    // The driver's counters keep running across openings, so their present values become the
    // baseline and old errors aren't blamed on this connection.
    LerContadores(fContadores);
    LinhaDeModem(TIOCM_RTS, true);
    LinhaDeModem(TIOCM_DTR, true);
    Registrar(TSentido::Evento, "aberta " + fDispositivo);
    // Drops bytes queued before this connection, so the first RecvPacket doesn't return leftovers.
    Purge();
}

// Changes a copy of the current settings and applies it with one TCSETS2, so a rejected argument
// leaves the line untouched.
void TSerialPort::Config(int baud, int bits, char parity, int stop, bool softflow, bool hardflow) {
    Limpar();
    if (!ExigirConexao())
        return;
    struct termios2 t {};
    if (::ioctl(fPorta.Fd(), TCGETS2, &t) != 0)
        return FalharErrno(errno);
    if (baud <= 0 || bits < 5 || bits > 8 || stop < 0 || stop > 2)
        return FalharErrno(EINVAL);
    // Outra letra mantém a paridade atual.
    const std::optional<TZelqSerialParity> novaParidade = ParidadeDaLetra(parity);
    // For an unrecognised letter pNone only fills this description of the line; the parity bits in
    // c_cflag are left alone further down.
    const TParametrosDeLinha linha{baud, bits, novaParidade.value_or(TZelqSerialParity::pNone),
                                   static_cast<TZelqSerialStop>(stop)};
    if (const std::string problema = linha.Problema(); !problema.empty())
        return FalharNoSistema(EINVAL, TextoDoSistema(EINVAL) + ". " + problema);

    const speed_t v = ConstanteDeVelocidade(baud);
    // Output and input speed have separate fields, the second IBSHIFT bits higher, so both are
    // cleared and filled. The plain number goes into c_ispeed and c_ospeed, where the kernel takes
    // it from when the constant is BOTHER.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= v | (v << IBSHIFT);
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);

    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | BitsDoTamanho(bits);
    if (novaParidade)
        t.c_cflag = (t.c_cflag & ~MascaraDaParidade()) | BitsDaParidade(*novaParidade);
    // Looks at the merged flags rather than the parity argument, since an unrecognised letter may
    // have kept an earlier parity that still needs checking.
    if (t.c_cflag & PARENB)
        t.c_iflag |= INPCK;
    else
        t.c_iflag &= ~static_cast<tcflag_t>(INPCK);

    // stop is a code, not a count: 0 is one stop bit, while 1 and 2 both set CSTOPB.
    if (stop == 0)
        t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    else
        t.c_cflag |= CSTOPB; // com 5 bits o UART faz 1,5

    if (softflow) {
        t.c_iflag |= IXON | IXOFF;
        // 17 and 19 are the ASCII control characters DC1 and DC3, used as XON and XOFF.
        t.c_cc[VSTART] = 17;
        t.c_cc[VSTOP] = 19;
    } else {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    }
    if (hardflow)
        t.c_cflag |= CRTSCTS;
    else
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);

    if (::ioctl(fPorta.Fd(), TCSETS2, &t) != 0)
        return FalharErrno(errno);
    RegistrarLinha(linha, novaParidade.has_value(), parity, softflow, hardflow);
    LinhaDeModem(TIOCM_DTR, true);
    // With CRTSCTS the driver moves RTS by itself, so it is raised by hand only without hardware
    // flow control.
    if (!hardflow)
        LinhaDeModem(TIOCM_RTS, true);
}

// TIOCMBIS and TIOCMBIC touch just the given bit, so changing RTS doesn't disturb DTR.
bool TSerialPort::LinhaDeModem(int bit, bool ligar) {
    if (!fPorta.Aberto())
        return false;
    // Pseudo-terminais não têm linhas de modem: ENOTTY/EINVAL ali não é falha.
    return ::ioctl(fPorta.Fd(), ligar ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

// A closed port or a terminal without modem lines also gives false, so CTS and DSR don't tell
// these from an inactive line.
bool TSerialPort::LerLinhaDeModem(int bit) {
    int estado = 0;
    if (!fPorta.Aberto() || ::ioctl(fPorta.Fd(), TIOCMGET, &estado) != 0)
        return false;
    return (estado & bit) != 0;
}

void TSerialPort::SetRTS(bool v) {
    LinhaDeModem(TIOCM_RTS, v);
}
void TSerialPort::SetDTR(bool v) {
    LinhaDeModem(TIOCM_DTR, v);
}
bool TSerialPort::CTS() {
    return LerLinhaDeModem(TIOCM_CTS);
}
bool TSerialPort::DSR() {
    return LerLinhaDeModem(TIOCM_DSR);
}

void TSerialPort::CloseSocket() {
    Limpar();
    if (!fPorta.Aberto())
        return;
    ::ioctl(fPorta.Fd(), TCFLSH, TCIOFLUSH);
    LinhaDeModem(TIOCM_RTS, false);
    LinhaDeModem(TIOCM_DTR, false);
    // Sem isto o TIOCEXCL sobreviveria enquanto outro lado mantém o tty aberto.
    ::ioctl(fPorta.Fd(), TIOCNXCL);
    // Must come before the close: once closed, the number can be reused by another file and a
    // signal would then act on that one.
    RegistrarFechada(fPorta.Fd());
    Registrar(TSentido::Evento, "fechada");
    // With fPorta emptied first, the object already counts as closed when a close error is
    // recorded, and that error isn't taken for a lost device.
    TDescritor fechando = std::move(fPorta);
    EsquecerPorta();
    if (const int erro = fechando.Fechar())
        FalharErrno(erro);
}

void TSerialPort::Purge() {
    Limpar();
    if (!ExigirConexao())
        return;
    fSobra.clear();
    Registrar(TSentido::Evento, "purga");
    if (::ioctl(fPorta.Fd(), TCFLSH, TCIOFLUSH) != 0)
        FalharErrno(errno);
}

// Writes everything and then waits for the output queue to drain. One deadline of fDeadlockTimeout
// ms covers both stages, so time spent writing shortens the drain.
void TSerialPort::SendString(const std::string& dados) {
    Limpar();
    if (!ExigirConexao() || Interrompida())
        return;
    const TPrazo prazo = TPrazo::EmMs(fDeadlockTimeout);
    size_t enviado = 0;
    while (enviado < dados.size()) {
        const ssize_t n = ::write(fPorta.Fd(), dados.data() + enviado, dados.size() - enviado);
        if (n > 0) {
            Registrar(TSentido::Envio,
                      std::string_view(dados).substr(enviado, static_cast<size_t>(n)));
            enviado += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return FalharErrno(errno);
        // Without an interruption the second descriptor is -1 and poll is given the port alone.
        struct pollfd p[2] = {{fPorta.Fd(), POLLOUT, 0}, {FdDaInterrupcao(fInterrompe), POLLIN, 0}};
        const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, prazo.FaltaMs());
        if (r < 0 && errno != EINTR)
            return FalharErrno(errno);
        // Part of dados may already have gone out when an interruption ends the send here.
        if (r > 0 && Interrompida())
            return;
        if (r == 0) {
            // Ninguém drena a saída: aborta o que ficou na fila.
            ::ioctl(fPorta.Fd(), TCFLSH, TCOFLUSH);
            return Falhar(ErrTimeout, "Timeout during operation");
        }
        // Such a state would make poll return at once forever, so it becomes EIO. If POLLOUT is
        // set too, the next write gets to report its own errno.
        if (r > 0 && (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p[0].revents & POLLOUT))
            return FalharErrno(EIO);
    }
    // Só volta quando os bytes saíram pela linha: com RTS/CTS ou XON/XOFF e a
    // balança segurando a linha, a pausa do protocolo não pode começar antes do
    // ENQ sair. (Num pseudo-terminal a fila de saída é sempre 0.)
    int naFila = 0;
    while (::ioctl(fPorta.Fd(), TIOCOUTQ, &naFila) == 0 && naFila > 0) {
        if (prazo.Passou()) {
            ::ioctl(fPorta.Fd(), TCFLSH, TCOFLUSH);
            return Falhar(ErrTimeout, "Timeout during operation");
        }
        Pausa(1);
    }
}

bool TSerialPort::LerContadores(TContadores& contadores) const {
    struct serial_icounter_struct c {};
    if (::ioctl(fPorta.Fd(), TIOCGICOUNT, &c) != 0)
        return false;
    // Overruns in the hardware and in the tty buffer both mean lost bytes, so they are summed: 2
    // and 3 give 5.
    contadores = {c.frame, c.overrun + c.buf_overrun, c.parity};
    return true;
}

// A counter that differs from the last snapshot means an error since then. When several changed,
// the last test wins, so framing plus parity reports parity. The snapshot is renewed in either
// case, which keeps one error from being reported twice.
bool TSerialPort::VerificarErrosDeLinha() {
    TContadores agora;
    if (!LerContadores(agora))
        return true; // pseudo-terminal ou driver sem contadores
    int codigo = 0;
    std::string desc;
    if (agora.frame != fContadores.frame) {
        codigo = ErrFrame;
        desc = "Receive framing error";
    }
    if (agora.overrun != fContadores.overrun) {
        codigo = ErrOverrun;
        desc = "Receive Overrun Error";
    }
    if (agora.parity != fContadores.parity) {
        codigo = ErrRxParity;
        desc = "Receive Parity Error";
    }
    fContadores = agora;
    if (codigo == 0)
        return true;
    Falhar(codigo, desc);
    return false;
}

// Appends to destino until the queue is empty. False means a failure was recorded, and RecvPacket
// then returns nothing, not even the bytes read along with a line error.
bool TSerialPort::LerDisponivel(std::string& destino) {
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fPorta.Fd(), buf, sizeof buf);
        if (n > 0) {
            Registrar(TSentido::Recepcao, std::string_view(buf, static_cast<size_t>(n)));
            destino.append(buf, static_cast<size_t>(n));
            continue;
        }
        // An emptied queue can read as 0 too, because VMIN and VTIME are 0. After some bytes it
        // therefore just ends the loop; with destino empty, the caller had been told there was
        // something to read, so 0 means a loss.
        if (n == 0) {
            // Fim de arquivo num tty: o outro lado desligou (adaptador USB retirado).
            if (destino.empty()) {
                FalharErrno(EIO);
                return false;
            }
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            break;
        FalharErrno(errno);
        return false;
    }
    return VerificarErrosDeLinha();
}

// Returns at once with whatever is at hand, else waits up to timeout ms for the first bytes. It
// doesn't assemble messages: a reply may come split over several calls.
std::string TSerialPort::RecvPacket(int timeout) {
    Limpar();
    if (!ExigirConexao())
        return {};
    // O devolvido vem primeiro, junto com o que já chegou depois dele.
    std::string dados = std::exchange(fSobra, std::string());
    int esperando = 0;
    // The count has to be checked first: with nothing queued, LerDisponivel could read 0 into an
    // empty dados and take it for a lost device.
    if (::ioctl(fPorta.Fd(), FIONREAD, &esperando) == 0 && esperando > 0 && !LerDisponivel(dados))
        return {};
    if (!dados.empty())
        return dados;
    const TPrazo prazo = TPrazo::EmMs(timeout);
    while (true) {
        if (Interrompida())
            return {};
        struct pollfd p[2] = {{fPorta.Fd(), POLLIN, 0}, {FdDaInterrupcao(fInterrompe), POLLIN, 0}};
        const int r = ::poll(p, p[1].fd >= 0 ? 2 : 1, prazo.FaltaMs());
        if (r < 0) {
            if (errno == EINTR)
                continue;
            FalharErrno(errno);
            return {};
        }
        // Data goes before an interruption: if both are ready, the bytes are read and returned.
        if (r > 0 && !(p[0].revents & POLLIN) && Interrompida())
            return {};
        if (r == 0) {
            Falhar(ErrTimeout, "Timeout during operation");
            return {};
        }
        if (!LerDisponivel(dados))
            return {};
        // EAGAIN leaves dados empty without a failure; the loop then waits again on what remains
        // of the same deadline.
        if (!dados.empty())
            return dados;
    }
}

bool TSerialPort::VerificarDesligamento() {
    if (!fPorta.Aberto())
        return false;
    if (PortaPerdida())
        return true;
    struct pollfd p {
        fPorta.Fd(), POLLIN, 0
    };
    // A zero timeout asks for the state without waiting, and no data is consumed. poll reports
    // these three conditions even though only POLLIN was requested.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        MarcarPerda(EIO, TextoDoSistema(EIO));
    return PortaPerdida();
}

// Resolves the name given to Connect once more, which shows for instance that a link com3 now
// leads to ttyUSB1 while ttyUSB0 is the one open.
bool TSerialPort::AlvoMudou() const {
    return fPorta.Aberto() && CaminhoReal(CaminhoDaPorta(fNome)) != fDispositivo;
}

// Bytes in fSobra hide the driver's queue: with 3 there and 10 queued the answer is 3, although
// RecvPacket would return all 13.
int TSerialPort::WaitingDataEx() {
    if (!fSobra.empty())
        return static_cast<int>(fSobra.size());
    int n = 0;
    if (!fPorta.Aberto() || ::ioctl(fPorta.Fd(), FIONREAD, &n) != 0)
        return 0;
    return n;
}

} // namespace zelq
