// JSON de saída, montado num lugar só: textos escapados, números na forma mais
// curta que volta ao mesmo double e objetos com as chaves na ordem em que são
// postas (as saídas dos programas e do servidor têm ordem fixa).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelq {

// Texto JSON entre aspas; os bytes acima de 0x7F passam como estão (UTF-8).
std::string TextoJson(std::string_view texto);
// Número JSON na forma mais curta que volta ao mesmo double.
std::string NumeroJson(double valor);

class TObjetoJson {
public:
    TObjetoJson& Texto(std::string_view chave, std::string_view valor) {
        return Bruto(chave, TextoJson(valor));
    }
    TObjetoJson& Numero(std::string_view chave, double valor) {
        return Bruto(chave, NumeroJson(valor));
    }
    TObjetoJson& Inteiro(std::string_view chave, int64_t valor);
    TObjetoJson& Logico(std::string_view chave, bool valor) {
        return Bruto(chave, valor ? "true" : "false");
    }
    TObjetoJson& Nulo(std::string_view chave) { return Bruto(chave, "null"); }
    // Um valor já em JSON (um objeto de dentro, por exemplo).
    TObjetoJson& Bruto(std::string_view chave, std::string_view json);

    // O objeto inteiro, entre chaves.
    std::string Texto() const { return "{" + fCampos + "}"; }

private:
    std::string fCampos;
};

} // namespace zelq
