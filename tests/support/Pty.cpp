/*
 * Gives tests a pseudo-terminal and a fake scale that answers on its master side. TPty holds both
 * ends, the slave in raw mode and the master nonblocking, so its reads and writes wait in poll.
 * TBalancaFalsa runs a thread that reads the master and answers ENQ bytes from a list; its mutex
 * guards that list and the received text, both shared with the test. The TPty must outlive the
 * scale, which holds a reference to it.
 */
#include "tests/support/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace zelq::teste {

TPty::TPty() {
    char nome[128] = {};
    if (openpty(&fMestre, &fEscravo, nome, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty falhou");
    fDispositivo = nome;
    // Cru desde já: sem eco do que o mestre escreve antes de a porta abrir.
    termios t{};
    tcgetattr(fEscravo, &t);
    cfmakeraw(&t);
    tcsetattr(fEscravo, TCSANOW, &t);
    fcntl(fMestre, F_SETFL, fcntl(fMestre, F_GETFL) | O_NONBLOCK);
    // Processos filhos (zelq-sim, zelq-ler) não herdam o mestre: fechá-lo aqui
    // tem de desligar o pty de verdade.
    fcntl(fMestre, F_SETFD, FD_CLOEXEC);
    fcntl(fEscravo, F_SETFD, FD_CLOEXEC);
}

TPty::~TPty() {
    FecharMestre();
    if (fEscravo >= 0)
        close(fEscravo);
}

std::string TPty::Nome() const {
    // Drops the 5 characters of the leading /dev/, so /dev/pts/3 becomes \\.\pts/3.
    return "\\\\.\\" + fDispositivo.substr(5);
}

void TPty::Escrever(const std::string& bytes) {
    size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n = write(fMestre, bytes.data() + feito, bytes.size() - feito);
        if (n > 0) {
            feito += static_cast<size_t>(n);
        } else {
            // The master is nonblocking, so a full buffer makes write fail; wait up to 50 ms for
            // room and try the same remainder again.
            pollfd p{fMestre, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
}

std::string TPty::Ler(size_t n, int prazoMs) {
    std::string s;
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazoMs);
    while (s.size() < n && std::chrono::steady_clock::now() < prazo) {
        pollfd p{fMestre, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char buf[4096];
            const ssize_t r = read(fMestre, buf, sizeof buf);
            if (r > 0)
                s.append(buf, static_cast<size_t>(r));
        }
    }
    return s;
}

// The silence window restarts with each chunk read, so a peer that never pauses keeps this call
// going.
std::string TPty::LerAteSilencio(int silencioMs) {
    std::string s;
    while (true) {
        pollfd p{fMestre, POLLIN, 0};
        if (poll(&p, 1, silencioMs) <= 0)
            return s;
        char buf[4096];
        const ssize_t r = read(fMestre, buf, sizeof buf);
        if (r <= 0)
            return s;
        s.append(buf, static_cast<size_t>(r));
    }
}

void TPty::FecharMestre() {
    if (fMestre >= 0) {
        close(fMestre);
        fMestre = -1;
    }
}

// fThread is the last member declared, so the mutex, the counter and the flags are initialised
// before Laco starts using them.
TBalancaFalsa::TBalancaFalsa(TPty& pty, std::vector<std::string> respostas)
    : fPty(pty), fRespostas(std::move(respostas)), fThread([this] { Laco(); }) {}

TBalancaFalsa::~TBalancaFalsa() {
    // Laco checks fParar between its 10 ms polls; the join keeps the members it uses alive until
    // it has left.
    fParar = true;
    fThread.join();
}

void TBalancaFalsa::Respostas(std::vector<std::string> respostas) {
    std::lock_guard<std::mutex> l(fMutex);
    fRespostas = std::move(respostas);
}

void TBalancaFalsa::RespostasEmCiclo(std::vector<std::string> respostas) {
    std::lock_guard<std::mutex> l(fMutex);
    fRespostas = std::move(respostas);
    fCiclo = true;
}

std::string TBalancaFalsa::Recebido() const {
    std::lock_guard<std::mutex> l(fMutex);
    return fRecebido;
}

void TBalancaFalsa::Laco() {
    while (!fParar) {
        pollfd p{fPty.Mestre(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0)
            continue;
        char buf[256];
        const ssize_t r = read(fPty.Mestre(), buf, sizeof buf);
        if (r <= 0)
            continue;
        for (ssize_t i = 0; i < r; ++i) {
            std::string resposta;
            {
                std::lock_guard<std::mutex> l(fMutex);
                fRecebido += buf[i];
                if (buf[i] != '\x05')
                    continue;
                const int n = fPedidos++;
                if (fRespostas.empty())
                    continue;
                const auto i = static_cast<size_t>(n);
                // With replies A and B, requests 0, 1 and 2 get A, B, B; in cycle mode they get A,
                // B, A.
                resposta =
                    fRespostas[fCiclo ? i % fRespostas.size() : std::min(i, fRespostas.size() - 1)];
            }
            // Sent after the lock is released, so a slow write doesn't hold up Recebido or
            // Respostas.
            fPty.Escrever(resposta);
        }
    }
}

// The escapes are literal text, not control bytes: for 00150 each line reads \x0200150\x03,
// followed by a real line break.
std::string Quadros(const char* gramas, int n) {
    std::string linhas;
    for (int i = 0; i < n; ++i)
        linhas += std::string("\\x02") + gramas + "\\x03\n";
    return linhas;
}

} // namespace zelq::teste
