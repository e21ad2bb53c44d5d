/*
 * Implements the socket operations with POSIX calls: address tests, the machine's names, the
 * listening socket and small actions on open connections. AbrirEscuta is the one that throws; it
 * turns address and port into a sockaddr, binds, listens and writes the bound port back. The
 * others ignore a failed system call or fold it into their result. Derrubar and RecusarSemEsperar
 * shut a connection down but leave its descriptor open.
 */
#include "http/Soquete.h"

#include "platform/Erros.h"

#include "platform/Texto.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zelq {

namespace {

// O nice das threads das conexões (a leitura fica no 0 do processo).
constexpr int PrioridadeDasConexoes = 19;

} // namespace

void PrepararSoquetes() {}

std::optional<bool> LoopbackDoIPv4(const std::string& endereco) {
    in_addr a{};
    if (inet_pton(AF_INET, endereco.c_str(), &a) != 1)
        return std::nullopt;
    return (ntohl(a.s_addr) >> 24) == 127;
}

std::optional<bool> LoopbackDoIPv6(const std::string& endereco) {
    in6_addr a{};
    if (inet_pton(AF_INET6, endereco.c_str(), &a) != 1)
        return std::nullopt;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
}

std::vector<std::string> NomesDestaMaquina() {
    char nome[256] = {};
    // The last byte is held back so that the name stays zero-terminated even if it is cut.
    if (gethostname(nome, sizeof nome - 1) != 0 || nome[0] == '\0')
        return {};
    const std::string completo = LowerCase(nome);
    // "caixa.loja.lan" gives "caixa"; with no dot, find returns npos and the short name equals the
    // full one.
    const std::string curto = completo.substr(0, completo.find('.'));
    std::vector<std::string> nomes = {completo, curto + ".local"};
    if (curto != nomes[0])
        nomes.push_back(curto);
    // O nome completo vem de /etc/hosts ou do DNS; sem resposta, ficam os outros.
    addrinfo dica{};
    dica.ai_flags = AI_CANONNAME;
    addrinfo* achados = nullptr;
    if (getaddrinfo(nome, nullptr, &dica, &achados) == 0) {
        if (achados && achados->ai_canonname)
            nomes.push_back(LowerCase(achados->ai_canonname));
        freeaddrinfo(achados);
    }
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(nomes.begin(), nomes.end());
    nomes.erase(std::unique(nomes.begin(), nomes.end()), nomes.end());
    return nomes;
}

TSoquete AbrirEscuta(TEnderecoDeEscuta& e) {
    sockaddr_storage ss{};
    socklen_t tamanho = 0;
    if (e.ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(e.porta);
        inet_pton(AF_INET6, e.endereco.c_str(), &a->sin6_addr);
        tamanho = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(e.porta);
        inet_pton(AF_INET, e.endereco.c_str(), &a->sin_addr);
        tamanho = sizeof *a;
    }
    const int fd = socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw EZelqErro("Não foi possível criar o soquete: " + std::string(std::strerror(errno)));
    const int sim = 1;
    // Lets a restarted server bind again while old connections on the port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    if (e.ipv6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &sim, sizeof sim);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), tamanho) != 0 || listen(fd, SOMAXCONN) != 0) {
        // Saved before close, which may overwrite errno; both the hint and the message depend on
        // it.
        const int erro = errno;
        close(fd);
        std::string dica;
        if (erro == EADDRINUSE)
            dica = " Outro programa (ou outro zelq-servidor) já usa essa porta: escolha outra "
                   "com --escutar.";
        else if (erro == EACCES)
            dica = " Portas abaixo de 1024 pedem privilégio: use uma porta maior.";
        else if (erro == EADDRNOTAVAIL)
            dica = " Esse endereço não é desta máquina.";
        throw EZelqErro("Não foi possível escutar em " + e.Texto() + ": " + std::strerror(erro) +
                        "." + dica);
    }
    // With port 0 the system chooses at bind, so the real number is read back from the socket.
    socklen_t t = tamanho;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &t);
    e.porta = ntohs(e.ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return fd;
}

void FecharSoquete(TSoquete fd) {
    ::close(fd);
}

bool ClienteFoiEmbora(TSoquete fd) {
    pollfd p{fd, POLLRDHUP, 0};
    // A zero timeout makes this a snapshot that never waits. POLLRDHUP also reports a client that
    // closed just its sending side.
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void RecusarSemEsperar(TSoquete fd, const std::string& resposta) {
    // MSG_NOSIGNAL keeps a client that is already gone from raising SIGPIPE, which by default ends
    // the process.
    if (::send(fd, resposta.data(), resposta.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0)
        ::shutdown(fd, SHUT_WR);
}

void Derrubar(TSoquete fd) {
    ::shutdown(fd, SHUT_RDWR);
}

void CederAVezALeitura() {
    thread_local bool cedeu = false;
    if (cedeu)
        return;
    // Marked before the call, so a refused change is not tried again on this thread. Linux applies
    // the nice value to the thread whose id is given.
    cedeu = true;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), PrioridadeDasConexoes);
}

} // namespace zelq
