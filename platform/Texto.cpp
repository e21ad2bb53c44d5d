/*
 * Byte-wise text helpers that change or compare case only for ASCII letters, so in UTF-8 text "É"
 * and "é" stay different under SameText.
 */
#include "platform/Texto.h"

namespace zelq {

std::string BytesEmHex(std::string_view bytes, std::string_view separador) {
    static constexpr char Digitos[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Where char is signed, a byte such as 0xE9 would be negative and index outside Digitos;
        // unsigned, it gives 14 and 9, "e9".
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (i > 0)
            s += separador;
        s += Digitos[c >> 4];
        s += Digitos[c & 15];
    }
    return s;
}

std::string Trim(std::string_view t) {
    size_t a = 0, b = t.size();
    // Without the cast, UTF-8 bytes above 127 could compare as negative and be trimmed as blanks.
    while (a < b && static_cast<unsigned char>(t[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(t[b - 1]) <= 32)
        --b;
    return std::string(t.substr(a, b - a));
}

std::string UpperCase(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LowerCase(std::string_view t) {
    std::string s(t);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool SameText(std::string_view a, std::string_view b) {
    return UpperCase(a) == UpperCase(b);
}

bool SoDigitos(std::string_view texto) {
    return !texto.empty() && texto.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string_view SemZerosAEsquerda(std::string_view digitos) {
    // The result is a view into the caller's text, so that text must outlive it; empty input comes
    // back empty.
    while (digitos.size() > 1 && digitos.front() == '0')
        digitos.remove_prefix(1);
    return digitos;
}

} // namespace zelq
