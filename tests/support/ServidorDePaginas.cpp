/*
 * Serves test pages to a browser on a loopback port and records what the pages send back. A
 * listener thread accepts connections and gives each its own thread, which reads one request,
 * answers it and closes. /relato stores the decoded t parameter, /eco stores the request headers,
 * and other paths are looked up among the pages registered with Pagina. fTrava guards the pages
 * and both records; the polls time out after 100 ms so that the threads notice fParar and the
 * destructor can join them.
 */
#include "tests/support/ServidorDePaginas.h"

#include "platform/Conversao.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zelq::teste {

namespace {

int ValorHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// %XX de encodeURIComponent.
std::string Decodificar(const std::string& texto) {
    std::string saida;
    for (size_t i = 0; i < texto.size(); ++i) {
        // A percent sign without two hex digits after it is kept, so 100% stays 100%. %C3 gives 12
        // * 16 + 3 = 195, one byte of a UTF-8 sequence.
        if (texto[i] == '%' && i + 2 < texto.size() && ValorHex(texto[i + 1]) >= 0 &&
            ValorHex(texto[i + 2]) >= 0) {
            saida += static_cast<char>(ValorHex(texto[i + 1]) * 16 + ValorHex(texto[i + 2]));
            i += 2;
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

void Responder(int fd, const std::string& status, const std::string& tipo,
               const std::string& corpo) {
    const std::string resposta = "HTTP/1.1 " + status + "\r\nContent-Type: " + tipo +
                                 "\r\nCache-Control: no-store\r\nContent-Length: " +
                                 IntToStr(static_cast<int64_t>(corpo.size())) +
                                 "\r\nConnection: close\r\n\r\n" + corpo;
    size_t enviado = 0;
    while (enviado < resposta.size()) {
        // If the browser has already gone, MSG_NOSIGNAL makes send return an error instead of
        // ending the test with SIGPIPE.
        const ssize_t n =
            send(fd, resposta.data() + enviado, resposta.size() - enviado, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        enviado += static_cast<size_t>(n);
    }
}

} // namespace

TServidorDePaginas::TServidorDePaginas() {
    fEscuta = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof a;
    // Port 0 asks the kernel for a free one, read back with getsockname. On a failure no thread
    // starts, hence the joinable test in the destructor.
    if (fEscuta < 0 || bind(fEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(fEscuta, 32) != 0 ||
        getsockname(fEscuta, reinterpret_cast<sockaddr*>(&a), &tamanho) != 0)
        return;
    fPorta = ntohs(a.sin_port);
    fEscutador = std::thread([this] { Escutar(); });
}

TServidorDePaginas::~TServidorDePaginas() {
    fParar = true;
    // The listener is joined first because it is the one that appends to fConexoes; after that the
    // list can be walked without a lock.
    if (fEscutador.joinable())
        fEscutador.join();
    for (std::thread& t : fConexoes)
        t.join();
    if (fEscuta >= 0)
        close(fEscuta);
}

void TServidorDePaginas::Pagina(const std::string& caminho, std::string html) {
    std::lock_guard trava(fTrava);
    fPaginas[caminho] = std::move(html);
}

std::vector<std::string> TServidorDePaginas::Relatos() const {
    std::lock_guard trava(fTrava);
    return fRelatos;
}

std::vector<std::string> TServidorDePaginas::Ecos() const {
    std::lock_guard trava(fTrava);
    return fEcos;
}

void TServidorDePaginas::Escutar() {
    while (!fParar) {
        pollfd p{fEscuta, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int fd = accept4(fEscuta, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            fConexoes.emplace_back([this, fd] { Atender(fd); });
    }
}

void TServidorDePaginas::Atender(int fd) {
    // O navegador abre conexões de reserva que nunca pedem nada: cada uma espera
    // só até o servidor parar.
    std::string pedido;
    while (!fParar && pedido.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        pedido.append(buf, static_cast<size_t>(n));
    }
    const size_t fimDaLinha = pedido.find("\r\n");
    const size_t espaco = pedido.find(' ');
    // A connection that sent no usable request line, such as an idle spare one at shutdown, is
    // closed without an answer.
    if (fimDaLinha == std::string::npos || espaco == std::string::npos) {
        close(fd);
        return;
    }
    // For GET /relato?t=ok HTTP/1.1 the spaces are at 3 and 16, so alvo is the 12 characters
    // /relato?t=ok and caminho is /relato.
    const std::string alvo = pedido.substr(espaco + 1, pedido.find(' ', espaco + 1) - espaco - 1);
    const std::string caminho = alvo.substr(0, alvo.find('?'));
    std::unique_lock trava(fTrava);
    if (caminho == "/relato") {
        const size_t t = alvo.find("?t=");
        fRelatos.push_back(t == std::string::npos ? "" : Decodificar(alvo.substr(t + 3)));
        trava.unlock();
        Responder(fd, "200 OK", "text/plain", "");
    } else if (caminho == "/eco") {
        fEcos.push_back(pedido.substr(fimDaLinha + 2));
        trava.unlock();
        Responder(fd, "200 OK", "text/plain", "");
    } else if (const auto pagina = fPaginas.find(caminho); pagina != fPaginas.end()) {
        // Copied under the lock, since Pagina may replace the text while the response is being
        // sent without it.
        const std::string html = pagina->second;
        trava.unlock();
        Responder(fd, "200 OK", "text/html; charset=utf-8", html);
    } else {
        trava.unlock();
        Responder(fd, "404 Not Found", "text/plain", "");
    }
    close(fd);
}

} // namespace zelq::teste
