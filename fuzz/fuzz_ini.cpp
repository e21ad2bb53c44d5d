// O editor de INI contra arquivos e gravações quaisquer. A entrada é
// "seção\nchave\nvalor\n" seguida do conteúdo do arquivo. Toda linha que não foi
// gravada sobrevive byte a byte, a mesma gravação de novo não muda nada, o valor
// lido é o gravado (aparado) e ler nunca lança.
#include "platform/EditorIni.h"
#include "platform/Texto.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

void Exigir(bool condicao) {
    if (!condicao)
        std::abort();
}

std::string_view Campo(std::string_view& resto) {
    const size_t fim = resto.find('\n');
    const std::string_view campo = resto.substr(0, fim);
    resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
    return campo;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
    const std::string_view secao = Campo(resto);
    const std::string_view chave = Campo(resto);
    const std::string_view valor = Campo(resto);
    const std::string antes(resto);

    zelq::TEditorIni editor(antes);
    editor.Ler(secao, chave);
    try {
        editor.Gravar(secao, chave, valor);
    } catch (const std::invalid_argument&) {
        Exigir(editor.Conteudo() == antes); // recusado: nada mudou
        return 0;
    }
    const std::string& depois = editor.Conteudo();
    // O que mudou é uma região só; do lado de antes, ela cabe numa linha.
    size_t comeco = 0;
    while (comeco < antes.size() && comeco < depois.size() && antes[comeco] == depois[comeco])
        ++comeco;
    size_t fimAntes = antes.size(), fimDepois = depois.size();
    while (fimAntes > comeco && fimDepois > comeco &&
           antes[fimAntes - 1] == depois[fimDepois - 1]) {
        --fimAntes;
        --fimDepois;
    }
    Exigir(antes.substr(comeco, fimAntes - comeco).find('\n') == std::string::npos);

    const auto lido = editor.Ler(secao, chave);
    Exigir(lido.has_value() && *lido == zelq::Trim(valor));
    const std::string uma = depois;
    editor.Gravar(secao, chave, valor);
    Exigir(editor.Conteudo() == uma);
    return 0;
}
