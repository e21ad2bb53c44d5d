/*
 * Converts ADDRESS:PORT text into a listening address and back. LerEscuta splits the text, checks
 * the port and then the host, recording whether it is loopback; bad input leaves through Invalido
 * as an exception, which EscutaDaOpcao turns into a usage error.
 */
#include "http/Escuta.h"

#include "http/Soquete.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/OpcoesDeLinha.h"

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
    // The last colon is the separator because IPv6 has its own: "[::1]:8089" splits into "[::1]"
    // and "8089".
    const size_t doisPontos = texto.rfind(':');
    if (doisPontos == std::string::npos)
        Invalido(texto, "falta a porta");
    std::string host = texto.substr(0, doisPontos);
    const std::string porta = texto.substr(doisPontos + 1);
    int32_t numero = -1;
    // The digit test rejects signs and spaces, and the length limit bounds the number: 99999
    // converts and then fails against 65535. Port 0 is accepted.
    if (porta.empty() || porta.find_first_not_of("0123456789") != std::string::npos ||
        porta.size() > 5 || !TryStrToInt(porta, numero) || numero > 65535)
        Invalido(texto, "porta de 0 a 65535");
    TEnderecoDeEscuta e;
    e.porta = static_cast<uint16_t>(numero);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        // Stored without brackets; Texto puts them back when ipv6 is set.
        host = host.substr(1, host.size() - 2);
        const std::optional<bool> loopback = LoopbackDoIPv6(host);
        if (!loopback)
            Invalido(texto, "endereço IPv6");
        e.ipv6 = true;
        e.loopback = *loopback;
    } else {
        // Only this exact lowercase name is accepted, and it becomes the IPv4 address.
        if (host == "localhost")
            host = "127.0.0.1";
        const std::optional<bool> loopback = LoopbackDoIPv4(host);
        if (!loopback)
            Invalido(texto, "endereço IPv4 com quatro números, [IPv6] ou localhost");
        e.loopback = *loopback;
    }
    e.endereco = host;
    return e;
}

TEnderecoDeEscuta EscutaDaOpcao(const std::string& texto) {
    try {
        return LerEscuta(texto);
    } catch (const std::exception& e) {
        throw TErroDeUso{e.what()};
    }
}

} // namespace zelq
