/*
 * Opens and drives the scale's end of a serial line, either a new pseudo-terminal or an existing
 * terminal device. AbrirLadoDaBalanca chooses by whether a port name was given, puts the terminal
 * in raw mode and hands the descriptors to a TLadoPosix, which reads and writes without blocking
 * and waits in poll. The stop flag is kept as a pointer, so it must outlive the object. A lost
 * device surfaces as an exception, a timeout as an empty string.
 */
#include "platform/LadoDaBalanca.h"

#include "platform/posix/Descritor.h"

#include "platform/Caminhos.h"
#include "platform/ConsoleDoSistema.h"
#include "platform/Erros.h"
#include "platform/RecusaDePorta.h"
#include "platform/posix/Termios.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelq {

namespace {

// Raw mode lets the protocol's bytes through without echo, line editing or translation. If
// tcgetattr fails the terminal stays as it was.
void ModoCru(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

// Num terminal de verdade a balança usa a própria linha.
void AplicarLinha(int fd, const TParametrosDeLinha& linha) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    const speed_t v = ConstanteDeVelocidade(linha.bps);
    ::cfsetspeed(&t, v == VelocidadeSemNome ? B9600 : v);
    // The old size, parity and stop bits are cleared before the new ones are merged, so the two
    // settings can't mix. A stop value other than s1 sets CSTOPB.
    t.c_cflag = (t.c_cflag & ~(CSIZE | MascaraDaParidade() | CSTOPB)) | BitsDoTamanho(linha.bits) |
                BitsDaParidade(linha.paridade) | (linha.stop != TZelqSerialStop::s1 ? CSTOPB : 0);
    ::tcsetattr(fd, TCSANOW, &t);
}

class TLadoPosix final : public ILadoDaBalanca {
public:
    TLadoPosix(TDescritor fd, TDescritor escravo, std::string dispositivo,
               const volatile std::sig_atomic_t* parar)
        : fDono(std::move(fd)), fFd(fDono.Fd()), fEscravo(std::move(escravo)),
          fDispositivo(std::move(dispositivo)), fParar(parar) {
        ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) | O_NONBLOCK);
    }

    const std::string& Dispositivo() const override { return fDispositivo; }
    bool Simulada() const override { return fEscravo.Aberto(); }

    // Both ends of a pty share one termios, so what the other side configured on the slave can be
    // read here from the master. Speed and stop bits are compared; a real terminal or a failed
    // tcgetattr counts as a match.
    bool LinhaConfere(const TParametrosDeLinha& linha) const override {
        termios t{};
        if (!Simulada() || ::tcgetattr(fFd, &t) != 0)
            return true;
        const bool doisStop = (t.c_cflag & CSTOPB) != 0;
        return ::cfgetospeed(&t) == ConstanteDeVelocidade(linha.bps) &&
               doisStop == (linha.stop != TZelqSerialStop::s1);
    }

    // Returns what has arrived by the deadline, at most 256 bytes a call. A deadline already past
    // gives a zero wait, so pending bytes are still picked up.
    std::string Receber(TRelogio::time_point ate) override {
        // ppoll: a espera até o próximo byte é de uma fração de milissegundo.
        const auto falta = std::max(ate - TRelogio::now(), TRelogio::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(falta).count();
        // For 1.5 s left, ns is 1500000000, which splits into 1 second and 500000000 nanoseconds.
        const timespec espera{static_cast<time_t>(ns / 1000000000),
                              static_cast<long>(ns % 1000000000)};
        pollfd p{fFd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &espera, nullptr);
        if (r <= 0)
            return {};
        // Um dispositivo que sumiu acordaria o poll para sempre.
        if (!(p.revents & POLLIN))
            throw std::runtime_error("o dispositivo " + fDispositivo + " foi embora");
        char buf[256];
        const ssize_t n = ::read(fFd, buf, sizeof buf);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return {};
        // Zero bytes is end of file and counts as a loss too; errno is quoted just for a negative
        // result, since a read of 0 doesn't set it.
        if (n <= 0)
            throw std::runtime_error("o dispositivo " + fDispositivo + " foi embora" +
                                     (n < 0 ? ": " + std::string(std::strerror(errno)) : ""));
        return std::string(buf, static_cast<size_t>(n));
    }

    // Resumes after each partial write until all bytes are out, or returns early once the stop
    // flag is set.
    void Escrever(const std::string& bytes) override {
        size_t feito = 0;
        while (feito < bytes.size() && !*fParar) {
            const ssize_t n = ::write(fFd, bytes.data() + feito, bytes.size() - feito);
            if (n > 0) {
                feito += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                throw std::runtime_error("o dispositivo foi embora: " +
                                         std::string(std::strerror(errno)));
            // The wait is cut at 100 ms so that the loop gets back to the stop flag even if nobody
            // drains the output.
            pollfd p{fFd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }

private:
    // Must stay declared before fFd: members are initialised in declaration order and fFd is read
    // from fDono.
    TDescritor fDono;
    int fFd;             // o de fDono
    TDescritor fEscravo; // o lado do ZELQ num pty, mantido aberto; fechado num terminal
    std::string fDispositivo;
    const volatile std::sig_atomic_t* fParar;
};

} // namespace

std::unique_ptr<ILadoDaBalanca> AbrirLadoDaBalanca(const std::string& porta,
                                                   const TParametrosDeLinha& linha,
                                                   const volatile std::sig_atomic_t* parar) {
    if (porta.empty()) {
        int fd = -1, escravo = -1;
        char nome[128] = {};
        if (::openpty(&fd, &escravo, nome, nullptr, nullptr) != 0)
            throw std::runtime_error("não foi possível abrir um pseudo-terminal");
        // O escravo fica aberto: o ZELQ pode abrir e fechar à vontade.
        ModoCru(escravo);
        // The open slave descriptor is what makes Simulada() true, and nome, filled in by openpty,
        // is the path the other program has to open.
        return std::make_unique<TLadoPosix>(TDescritor(fd), TDescritor(escravo), nome, parar);
    }
    const std::string caminho = CaminhoDaPorta(porta);
    // Só um terminal faz papel de balança: um arquivo comum receberia os quadros
    // no meio do que guarda, e o console do sistema nunca é tocado.
    if (EConsoleDoSistema(caminho, DispositivosDeConsole()))
        throw std::runtime_error("não foi possível abrir " + porta + ": " + TextoDoSistema(EBUSY) +
                                 ExplicarConsole(porta, caminho));
    struct stat st {};
    // A failed stat passes on purpose: the open below then reports the errno of a missing path.
    if (::stat(caminho.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
        throw std::runtime_error(porta + " não é um dispositivo de terminal (" +
                                 CaminhoReal(caminho) + ")");
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for carrier.
    TDescritor aberto(::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const int fd = aberto.Fd();
    if (fd < 0)
        throw std::runtime_error("não foi possível abrir " + porta + ": " +
                                 std::string(std::strerror(errno)));
    if (!::isatty(fd))
        throw std::runtime_error(porta + " não é um dispositivo de terminal (" +
                                 CaminhoReal(caminho) + ")");
    ModoCru(fd);
    AplicarLinha(fd, linha);
    return std::make_unique<TLadoPosix>(std::move(aberto), TDescritor(), caminho, parar);
}

} // namespace zelq
