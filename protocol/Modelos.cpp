/*
 * Translates between scale models and their names by searching the Modelos table, where balNenhum
 * has no row and so gets each function's fallback.
 */
#include "protocol/Modelos.h"

#include "platform/Texto.h"

namespace zelq {

namespace {

const TNomesDoModelo* Nomes(TZelqBALModelo modelo) {
    for (const TNomesDoModelo& m : Modelos)
        if (m.modelo == modelo)
            return &m;
    return nullptr;
}

} // namespace

const char* NomeNoArquivo(TZelqBALModelo modelo) {
    const TNomesDoModelo* m = Nomes(modelo);
    return m ? m->noArquivo : "Nenhum";
}

const char* NomeDoModelo(TZelqBALModelo modelo) {
    const TNomesDoModelo* m = Nomes(modelo);
    return m ? m->nome : "Não Definida";
}

TZelqBALModelo ModeloDoArquivo(std::string_view texto) {
    const std::string s = Trim(texto);
    for (const TNomesDoModelo& m : Modelos)
        if (SameText(s, m.noArquivo))
            return m.modelo;
    return TZelqBALModelo::balNenhum;
}

// The text is not trimmed as in ModeloDoArquivo, and no match gives nullopt instead of balNenhum,
// so the caller can tell a wrong name.
std::optional<TZelqBALModelo> ModeloPeloNome(std::string_view texto) {
    for (const TNomesDoModelo& m : Modelos)
        if (SameText(texto, m.noArquivo) || SameText(texto, m.nome))
            return m.modelo;
    return std::nullopt;
}

std::string ListaDeModelos() {
    std::string lista;
    const size_t n = std::size(Modelos);
    // With five rows, index 0 gets no separator, 1 to 3 get a comma and 4 gets " ou ".
    for (size_t i = 0; i < n; ++i)
        lista += std::string(i == 0 ? "" : i + 1 == n ? " ou " : ", ") + Modelos[i].naLista;
    return lista;
}

} // namespace zelq
