/*
 * Builds the bytes a simulated scale sends for one request. The model name picks the frame layout,
 * with the LucasTec layout for names that match no branch, and the state picks the variation
 * within it. Weights go out either as zero-padded integers or as decimal text, through two small
 * helpers that share no state.
 */
#include "tools/sim/QuadrosDaBalanca.h"

#include "platform/Conversao.h"

#include <charconv>
#include <cmath>

namespace zelq::sim {

namespace {

// Número com ponto, sempre: é o que a balança manda, não o que o usuário lê.
std::string Fixo(double v, int casas) {
    char buf[64];
    // to_chars ignores the locale: 1.5 with three places is 1.500 even where the system uses a
    // comma.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, casas);
    return std::string(buf, r.ptr);
}

// The sign is dropped, so callers show a negative weight by other means; 42 in width 5 gives
// 00042.
std::string Digitos(long long v, size_t largura) {
    std::string s = IntToStr(v < 0 ? -v : v);
    if (s.size() < largura)
        s.insert(0, largura - s.size(), '0');
    return s;
}

std::string QuadroDeLetras(char letra) {
    return "\x02" + std::string(5, letra) + "\x03";
}

} // namespace

std::string Quadro(const std::string& m, double kg, TEstado estado, int pedido) {
    if (estado == TEstado::Mudo)
        return "";
    if (m == "TOLEDO" || m == "FILIZOLA") {
        switch (estado) {
        case TEstado::Instavel:
            return QuadroDeLetras('I');
        case TEstado::Negativo:
            return QuadroDeLetras('N');
        case TEstado::Sobrecarga:
            return QuadroDeLetras('S');
        default:
            // Grams, rounded because the product may fall just below the integer: 1.234 kg gives
            // 01234.
            return "\x02" + Digitos(std::llround(kg * 1000), 5) + "\x03";
        }
    }
    if (m == "URANO") {
        const std::string valor = Fixo(std::fabs(kg), 3);
        if (estado == TEstado::Instavel)
            return "  PESO: " + valor + " kg\r\n";
        // The minus takes the column of the space, so both forms have the same length.
        if (estado == TEstado::Negativo)
            return "E PESO:-" + valor + " kg\r\n";
        return "E PESO: " + valor + " kg\r\n";
    }
    if (m == "TOLEDO2180") {
        // Seis dígitos com a vírgula implícita antes do último: décimos de kg.
        const long long decimos = std::llround(kg * 10);
        std::string s;
        for (int linha = 0; linha < 5; ++linha) {
            // Unstable lines differ within a reply and between requests: 1 kg on request 2 gives
            // 12, 13, 14, 15, 16.
            const long long v = estado == TEstado::Instavel ? decimos + linha + pedido : decimos;
            s += "P`" + Digitos(v, 6) + " kg\r";
        }
        return s;
    }
    // LucasTec: líquido, tara e bruto; tara acima do bruto é peso negativo.
    const std::string valor = Fixo(std::fabs(kg), 3);
    std::string s;
    for (int linha = 0; linha < 4; ++linha) {
        if (estado == TEstado::Negativo)
            s += "\x02P 0.000 kg L " + valor + " kg T 0.000 kg B \r";
        else if (estado == TEstado::Instavel)
            s += "\x02P " + Fixo(std::fabs(kg) + 0.005 * linha, 3) + " kg L 0.000 kg T " +
                 Fixo(std::fabs(kg) + 0.005 * linha, 3) + " kg B \r";
        else
            s += "\x02P " + valor + " kg L 0.000 kg T " + valor + " kg B \r";
    }
    return s;
}

std::string Embaralhado(const std::string& quadro) {
    std::string s = quadro;
    // Setting bit 7 puts each byte at 0x80 or above, outside ASCII: '0' (0x30) becomes 0xEA.
    for (char& c : s)
        c = static_cast<char>((static_cast<unsigned char>(c) ^ 0x5A) | 0x80);
    return s;
}

} // namespace zelq::sim
