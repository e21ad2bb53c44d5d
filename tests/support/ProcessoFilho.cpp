/*
 * Runs one child process at a time and collects its standard output and error through a pipe.
 * Iniciar ends the previous child before forking a new one, Ler drains fSaida, and Terminar, also
 * called by the destructor, stops the child and closes the pipe.
 */
#include "tests/support/ProcessoFilho.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zelq::teste {

TProcessoFilho::~TProcessoFilho() {
    Terminar();
}

bool TProcessoFilho::Iniciar(const std::vector<std::string>& args) {
    Terminar();
    int canal[2];
    if (::pipe2(canal, O_CLOEXEC) != 0)
        return false;
    std::vector<std::string> copia = args;
    // Built before the fork: with other threads running, the child should make only
    // async-signal-safe calls until exec, and allocating memory is not one.
    std::vector<char*> argv;
    for (std::string& a : copia)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    fPid = ::fork();
    if (fPid == 0) {
        ::dup2(canal[1], STDOUT_FILENO);
        ::dup2(canal[1], STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(canal[1]);
    if (fPid < 0) {
        ::close(canal[0]);
        return false;
    }
    fSaida = canal[0];
    // True only means the fork worked; a program that can't be executed shows up as a child that
    // exits with 127.
    return true;
}

void TProcessoFilho::Terminar() {
    if (fPid > 0) {
        ::kill(fPid, SIGTERM);
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(fPid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > prazo) {
                ::kill(fPid, SIGKILL);
                ::waitpid(fPid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fPid = -1;
    }
    if (fSaida >= 0)
        ::close(fSaida);
    fSaida = -1;
}

bool TProcessoFilho::Rodando() {
    return fPid > 0 && ::waitpid(fPid, nullptr, WNOHANG) == 0;
}

std::string TProcessoFilho::Ler(int esperaMs) {
    std::string lido;
    if (fSaida < 0)
        return lido;
    pollfd p{fSaida, POLLIN, 0};
    // Only the wait for the first bytes lasts esperaMs; after that the timeout is 0, so the loop
    // takes what is ready and returns. POLLHUP counts too, so read can fetch the rest and meet the
    // end of file.
    while (::poll(&p, 1, lido.empty() ? esperaMs : 0) > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[4096];
        const ssize_t n = ::read(fSaida, buf, sizeof buf);
        if (n <= 0)
            break;
        lido.append(buf, static_cast<size_t>(n));
    }
    return lido;
}

} // namespace zelq::teste
