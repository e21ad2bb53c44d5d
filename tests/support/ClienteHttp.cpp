/*
 * Talks HTTP/1.1 over a raw IPv4 socket, so a test controls the bytes sent and sees the bytes
 * returned. Reads go through LerMais, which appends to fRecebido and sets fFim when the stream
 * ends; Receber cuts one response off the front of that buffer, while LerAte and
 * FechadaPeloServidor leave there what they gather. A deadline is fixed once on the steady clock
 * and turned back into remaining milliseconds for each poll.
 */
#include "tests/support/ClienteHttp.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zelq::teste {

namespace {

using Relogio = std::chrono::steady_clock;

// Clamped at zero because poll takes a negative timeout as wait forever.
int Restante(Relogio::time_point prazo) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(prazo - Relogio::now()).count();
    return ms > 0 ? static_cast<int>(ms) : 0;
}

} // namespace

// With a repeated header the first one received wins. An empty result can also mean a header sent
// with no value; Tem tells the two apart.
std::string TRespostaHttp::Cabecalho(const std::string& nome) const {
    for (const auto& [chave, valor] : cabecalhos)
        if (SameText(chave, nome))
            return valor;
    return "";
}

bool TRespostaHttp::Tem(const std::string& nome) const {
    for (const auto& c : cabecalhos)
        if (SameText(c.first, nome))
            return true;
    return false;
}

TConexaoHttp::TConexaoHttp(uint16_t porta, const char* endereco) : fPorta(porta) {
    fFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(porta);
    if (inet_pton(AF_INET, endereco, &a.sin_addr) != 1)
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves fFd at -1, which is what Conectada tests and what turns later sends
    // and reads into no-ops.
    if (fFd >= 0 && connect(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fFd);
        fFd = -1;
    }
}

TConexaoHttp::~TConexaoHttp() {
    if (fFd >= 0)
        close(fFd);
}

void TConexaoHttp::Pedir(const std::string& metodo, const std::string& alvo,
                         const std::vector<std::string>& extras) {
    std::string pedido = metodo + " " + alvo + " HTTP/1.1\r\n";
    bool temHost = false;
    for (const std::string& e : extras) {
        temHost = temHost || SameText(e.substr(0, 5), "host:");
        pedido += e + "\r\n";
    }
    if (!temHost)
        pedido += "Host: 127.0.0.1:" + IntToStr(fPorta) + "\r\n";
    EnviarBruto(pedido + "\r\n");
}

void TConexaoHttp::EnviarBruto(const std::string& bytes) {
    size_t enviado = 0;
    while (fFd >= 0 && enviado < bytes.size()) {
        const ssize_t n = send(fFd, bytes.data() + enviado, bytes.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        enviado += static_cast<size_t>(n);
    }
}

// False covers both a timeout and the end of the stream, so callers that must tell them apart look
// at fFim afterwards.
bool TConexaoHttp::LerMais(int prazoMs) {
    if (fFd < 0 || fFim)
        return false;
    pollfd p{fFd, POLLIN, 0};
    if (poll(&p, 1, prazoMs) <= 0)
        return false;
    char buf[8192];
    const ssize_t n = recv(fFd, buf, sizeof buf, 0);
    if (n <= 0) {
        fFim = true;
        return false;
    }
    fRecebido.append(buf, static_cast<size_t>(n));
    return true;
}

TRespostaHttp TConexaoHttp::Receber(int prazoMs, bool semCorpo) {
    const auto prazo = Relogio::now() + std::chrono::milliseconds(prazoMs);
    size_t fimCabecalho;
    while ((fimCabecalho = fRecebido.find("\r\n\r\n")) == std::string::npos)
        if (!LerMais(Restante(prazo)) && (fFim || Restante(prazo) == 0))
            return {};
    TRespostaHttp r;
    const std::string cabeca = fRecebido.substr(0, fimCabecalho);
    size_t linha = cabeca.find("\r\n");
    // In HTTP/1.1 200 OK the code starts at offset 9, right after the version and a space.
    r.codigo = StrToInt(cabeca.substr(9, 3));
    while (linha != std::string::npos) {
        const size_t inicio = linha + 2;
        linha = cabeca.find("\r\n", inicio);
        const std::string l =
            cabeca.substr(inicio, linha == std::string::npos ? std::string::npos : linha - inicio);
        const size_t dp = l.find(':');
        if (dp != std::string::npos)
            r.cabecalhos.emplace_back(l.substr(0, dp), Trim(l.substr(dp + 1)));
    }
    const std::string tamanho = r.Cabecalho("Content-Length");
    // A HEAD response may announce the Content-Length of a body that never comes, and waiting for
    // it would use up the whole deadline.
    const size_t n = tamanho.empty() || semCorpo ? 0 : static_cast<size_t>(StrToInt(tamanho));
    while (fRecebido.size() < fimCabecalho + 4 + n)
        if (!LerMais(Restante(prazo)) && (fFim || Restante(prazo) == 0))
            break;
    r.corpo = fRecebido.substr(fimCabecalho + 4, n);
    // Only this response leaves the buffer; bytes already received of the next one on the same
    // connection stay for the next Receber.
    fRecebido.erase(0, std::min(fRecebido.size(), fimCabecalho + 4 + n));
    return r;
}

const std::string& TConexaoHttp::LerAte(const std::string& trecho, int prazoMs) {
    const auto prazo = Relogio::now() + std::chrono::milliseconds(prazoMs);
    while (fRecebido.find(trecho) == std::string::npos && !fFim && Restante(prazo) > 0)
        LerMais(Restante(prazo));
    return fRecebido;
}

bool TConexaoHttp::FechadaPeloServidor(int prazoMs) {
    const auto prazo = Relogio::now() + std::chrono::milliseconds(prazoMs);
    // End of file is seen only after the pending data is read, so the loop keeps draining into
    // fRecebido.
    while (!fFim && Restante(prazo) > 0)
        LerMais(Restante(prazo));
    return fFim;
}

TRespostaHttp PedirHttp(uint16_t porta, const std::string& metodo, const std::string& alvo,
                        const std::vector<std::string>& extras) {
    TConexaoHttp c(porta);
    c.Pedir(metodo, alvo, extras);
    return c.Receber(20000, metodo == "HEAD");
}

// Binding to port 0 makes the kernel pick a free port, and getsockname tells which; the result is
// 0 if either call fails.
uint16_t PortaLivre() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    uint16_t porta = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        porta = ntohs(a.sin_port);
    ::close(s);
    return porta;
}

} // namespace zelq::teste
