// Onde o servidor escuta: "ENDEREÇO:PORTA" de --escutar (o soquete abre em Soquete.h).
#pragma once

#include <cstdint>
#include <string>

namespace zelq {

struct TEnderecoDeEscuta {
    std::string endereco; // "127.0.0.1", "::1"
    uint16_t porta = 0;
    bool ipv6 = false;
    bool loopback = true;

    // "127.0.0.1:8089" ou "[::1]:8089", a porta como ficou de fato.
    std::string Texto() const;
};

inline constexpr const char* EscutaPadrao = "127.0.0.1:8089";

// "127.0.0.1:8089", "[::1]:8089", "0.0.0.0:8089" ou "localhost:8089" (vira
// 127.0.0.1); porta 0 deixa o sistema escolher. Texto inválido lança EZelqErro.
TEnderecoDeEscuta LerEscuta(const std::string& texto);
// O mesmo para o valor de --escutar: o texto inválido é TErroDeUso.
TEnderecoDeEscuta EscutaDaOpcao(const std::string& texto);

} // namespace zelq
