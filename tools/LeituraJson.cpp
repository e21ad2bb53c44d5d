/*
 * Turns a weight and its reply into the inside of a JSON object; the state and its text come from
 * the weight alone.
 */
#include "tools/LeituraJson.h"

#include "platform/Conversao.h"

#include <charconv>

namespace zelq {

std::string TextoJson(const std::string& texto) {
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
    // to_chars writes no terminator, so r.ptr marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, valor);
    return std::string(buf, r.ptr);
}

std::string CamposDaLeitura(double peso, const std::string& resposta, const std::string& modelo) {
    const TStatusBalanca estado = EstadoDaLeitura(peso);
    return "\"peso\":" + NumeroJson(peso) + ",\"resposta\":\"" + BytesEmHex(resposta, "") +
           "\",\"estado\":\"" + NomeDoEstado(estado) +
           "\",\"status\":" + TextoJson(TextoDoEstado(estado)) + ",\"modelo\":" + TextoJson(modelo);
}

} // namespace zelq
