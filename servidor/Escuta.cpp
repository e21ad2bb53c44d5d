/*
 * Turns the text of a listening address into a checked TEnderecoDeEscuta and opens a TCP listening
 * socket on it. LerEscuta splits off the port, accepts numeric addresses and localhost, and notes
 * whether the address is loopback. AbrirEscuta converts the address again and counts on that
 * earlier check, so give it what LerEscuta returned. Bad text, or a failed socket, bind or listen,
 * ends in EZelqErro.
 */
#include "servidor/Escuta.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelq {

namespace {

[[noreturn]] void Invalido(const std::string& texto, const std::string& motivo) {
    throw EZelqErro("Endereço de escuta inválido: \"" + texto + "\" (" + motivo +
                    "); use ENDEREÇO:PORTA, como 127.0.0.1:8089 ou [::1]:8089.");
}

} // namespace

std::string TEnderecoDeEscuta::Texto() const {
    return (ipv6 ? "[" + endereco + "]" : endereco) + ":" + IntToStr(porta);
}

TEnderecoDeEscuta LerEscuta(const std::string& texto) {
    // The last colon marks the port, since IPv6 has colons of its own: "[::1]:8089" gives "[::1]"
    // and "8089". A bare "::1" gives host ":" and port "1", and is refused below as IPv4.
    const size_t doisPontos = texto.rfind(':');
    if (doisPontos == std::string::npos)
        Invalido(texto, "falta a porta");
    std::string host = texto.substr(0, doisPontos);
    const std::string porta = texto.substr(doisPontos + 1);
    int32_t numero = -1;
    // Digits only, so no sign or space passes. Five digits always fit in int32_t, and 70000 then
    // fails the last test; 0 is accepted.
    if (porta.empty() || porta.find_first_not_of("0123456789") != std::string::npos ||
        porta.size() > 5 || !TryStrToInt(porta, numero) || numero > 65535)
        Invalido(texto, "porta de 0 a 65535");
    TEnderecoDeEscuta e;
    e.porta = static_cast<uint16_t>(numero);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        in6_addr a{};
        if (inet_pton(AF_INET6, host.c_str(), &a) != 1)
            Invalido(texto, "endereço IPv6");
        e.ipv6 = true;
        e.loopback = IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    } else {
        if (host == "localhost")
            host = "127.0.0.1";
        in_addr a{};
        if (inet_pton(AF_INET, host.c_str(), &a) != 1)
            Invalido(texto, "endereço IPv4 com quatro números, [IPv6] ou localhost");
        e.loopback = (ntohl(a.s_addr) >> 24) == 127;
    }
    e.endereco = host;
    return e;
}

int AbrirEscuta(TEnderecoDeEscuta& e) {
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
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    if (e.ipv6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &sim, sizeof sim);
    if (bind(fd, reinterpret_cast<sockaddr*>(&ss), tamanho) != 0 || listen(fd, 128) != 0) {
        // Saved first because close may change errno. Nothing else owns fd, so it must be closed
        // before the throw.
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
    // With port 0 the system picks one; reading it back puts the real number in e.porta. The
    // caller must close the returned fd.
    socklen_t t = tamanho;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &t);
    e.porta = ntohs(e.ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return fd;
}

} // namespace zelq
