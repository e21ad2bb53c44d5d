/*
 * Builds JSON text by appending: each typed method turns its value into JSON and hands it to
 * Bruto, which joins the fields.
 */
#include "platform/Json.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <charconv>

namespace zelq {

std::string TextoJson(std::string_view texto) {
    std::string s = "\"";
    for (char c : texto) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            s += "\\u00" + BytesEmHex(std::string(1, c), "");
        } else {
            s += c;
        }
    }
    return s + "\"";
}

std::string NumeroJson(double valor) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, valor);
    return std::string(buf, r.ptr);
}

TObjetoJson& TObjetoJson::Inteiro(std::string_view chave, int64_t valor) {
    return Bruto(chave, IntToStr(valor));
}

TObjetoJson& TObjetoJson::Bruto(std::string_view chave, std::string_view json) {
    // The comma goes before every field but the first.
    if (!fCampos.empty())
        fCampos += ',';
    fCampos += TextoJson(chave);
    fCampos += ':';
    // Goes in unescaped and unchecked, so the caller must pass complete JSON.
    fCampos += json;
    return *this;
}

} // namespace zelq
