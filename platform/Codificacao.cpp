/*
 * Turns text of uncertain encoding into UTF-8. The whole input is first checked as strict UTF-8
 * and returned unchanged if it passes, as ASCII and empty text do. A single bad sequence makes the
 * entire text be reread byte by byte as Windows-1252 and encoded again.
 */
#include "platform/Codificacao.h"

#include <cstdint>

namespace zelq {

namespace {

bool Utf8Valido(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        const auto c = static_cast<unsigned char>(t[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps t[i + k] in
        // bounds below.
        if (i + n >= t.size())
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(t[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        static constexpr uint32_t Minimo[] = {0, 0x80, 0x800, 0x10000};
        // Indexed by n, the minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
        // Surrogates and values past 0x10FFFF are refused too.
        if (cp < Minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// Three bytes are enough here, as the largest value the caller passes is 0xFFFD. 0x20AC becomes E2
// 82 AC.
void AcrescentarUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 0x80 a 0x9F da página 1252; 0 nos cinco códigos que ela não define.
constexpr uint16_t Cp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string TextoAnsiParaUtf8(std::string_view texto) {
    if (Utf8Valido(texto))
        return std::string(texto);
    std::string s;
    for (char ch : texto) {
        const auto c = static_cast<unsigned char>(ch);
        uint32_t cp = c;
        // Outside this range the byte already equals its code point. 0x80 becomes 0x20AC; the
        // undefined 0x81 becomes 0xFFFD.
        if (c >= 0x80 && c <= 0x9F)
            cp = Cp1252[c - 0x80] ? Cp1252[c - 0x80] : 0xFFFD;
        AcrescentarUtf8(s, cp);
    }
    return s;
}

} // namespace zelq
