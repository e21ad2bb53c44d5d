/*
 * Implements the same socket operations over Winsock, where error codes come from WSAGetLastError
 * instead of errno. PrepararSoquetes has to run before the functions that use sockets, since
 * Winsock calls fail until WSAStartup has succeeded. AbrirEscuta fills a sockaddr, binds, listens
 * and hands back both the socket and the port in use, throwing EZelqErro on failure. The remaining
 * functions report no errors of their own, and FecharSoquete is what releases a socket.
 */
#include "http/Soquete.h"

#include "platform/Erros.h"
#include "platform/Texto.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace zelq {

namespace {

std::string TextoDoWinsock(int codigo) {
    return TextoDoSistema(codigo);
}

} // namespace

void PrepararSoquetes() {
    WSADATA dados;
    ::WSAStartup(MAKEWORD(2, 2), &dados);
}

std::vector<std::string> NomesDestaMaquina() {
    std::vector<std::string> nomes;
    for (const COMPUTER_NAME_FORMAT formato :
         {ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        char nome[256] = {};
        DWORD tamanho = sizeof nome;
        // On success tamanho comes back as the length without the terminating zero, so it serves
        // directly as the string length.
        if (::GetComputerNameExA(formato, nome, &tamanho) && tamanho > 0)
            nomes.push_back(LowerCase(std::string(nome, tamanho)));
    }
    if (!nomes.empty())
        nomes.push_back(nomes.front() + ".local");
    // On a machine with no DNS domain both formats can give the same name; sorting puts the
    // repeats side by side for unique to drop.
    std::sort(nomes.begin(), nomes.end());
    nomes.erase(std::unique(nomes.begin(), nomes.end()), nomes.end());
    return nomes;
}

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
    static const in6_addr Loopback = IN6ADDR_LOOPBACK_INIT;
    bool mapeado = true;
    for (int i = 0; i < 10; ++i)
        mapeado = mapeado && a.s6_addr[i] == 0;
    mapeado = mapeado && a.s6_addr[10] == 0xff && a.s6_addr[11] == 0xff;
    return std::memcmp(&a, &Loopback, sizeof a) == 0 || (mapeado && a.s6_addr[12] == 127);
}

TSoquete AbrirEscuta(TEnderecoDeEscuta& e) {
    sockaddr_storage ss{};
    int tamanho = 0;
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
    // The no-inherit flag keeps child processes from getting a copy of the handle, which would
    // hold the port after this process closes it.
    const SOCKET s = ::WSASocketW(ss.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET)
        throw EZelqErro("Não foi possível criar o soquete: " + TextoDoWinsock(::WSAGetLastError()));
    // Exclusivo: no Windows o SO_REUSEADDR deixaria outro programa tomar a porta.
    const BOOL sim = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&sim),
                 sizeof sim);
    // Keeps the IPv6 listener from also taking IPv4 clients.
    if (e.ipv6)
        ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&sim), sizeof sim);
    if (::bind(s, reinterpret_cast<sockaddr*>(&ss), tamanho) != 0 || ::listen(s, SOMAXCONN) != 0) {
        // Read before closesocket, which can replace the thread's last error.
        const int erro = ::WSAGetLastError();
        ::closesocket(s);
        std::string dica;
        // Winsock may report a port held exclusively by another socket as WSAEACCES, so both codes
        // lead to the same hint.
        if (erro == WSAEADDRINUSE || erro == WSAEACCES)
            dica = " Outro programa (ou outro zelq-servidor) já usa essa porta: escolha outra "
                   "com --escutar.";
        else if (erro == WSAEADDRNOTAVAIL)
            dica = " Esse endereço não é desta máquina.";
        throw EZelqErro("Não foi possível escutar em " + e.Texto() + ": " + TextoDoWinsock(erro) +
                        "." + dica);
    }
    // getsockname fills in the port the system picked when 0 was asked for.
    int t = tamanho;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&ss), &t);
    e.porta = ntohs(e.ipv6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    return s;
}

void FecharSoquete(TSoquete s) {
    ::closesocket(s);
}

bool ClienteFoiEmbora(TSoquete s) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    if (::WSAPoll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return true;
    // Legível sem nada a ler: o cliente fechou.
    char c;
    // MSG_PEEK leaves the byte in the queue for whoever reads the request; a result of 0 means an
    // orderly close, while pending data means the client still counts as present. recv runs only
    // after the poll found the socket readable, so it has something to return.
    return (p.revents & POLLRDNORM) && ::recv(s, &c, 1, MSG_PEEK) == 0;
}

void RecusarSemEsperar(TSoquete s, const std::string& resposta) {
    // Non-blocking mode is set on the socket itself and stays on after this call.
    u_long semBloquear = 1;
    ::ioctlsocket(s, FIONBIO, &semBloquear);
    // The write side closes only if some bytes were accepted; a full buffer or a dropped
    // connection leaves it as it is.
    if (::send(s, resposta.data(), static_cast<int>(resposta.size()), 0) > 0)
        ::shutdown(s, SD_SEND);
}

void Derrubar(TSoquete s) {
    ::shutdown(s, SD_BOTH);
}

void CederAVezALeitura() {
    thread_local bool cedeu = false;
    if (cedeu)
        return;
    // Set first, so the priority is requested once per thread whatever the result.
    cedeu = true;
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
}

} // namespace zelq
