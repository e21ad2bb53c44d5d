#include "platform/EditorIni.h"

#include "platform/Sistema.h"
#include "platform/Texto.h"

#include <stdexcept>

namespace zelq {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

bool Branco(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view SemBrancosAEsquerda(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && Branco(s[i]))
        ++i;
    return s.substr(i);
}

// Como o Trim da leitura: tudo de código <= 32 sai das pontas.
std::string_view Aparar(std::string_view s) {
    s = SemBrancosAEsquerda(s);
    while (!s.empty() && Branco(s.back()))
        s.remove_suffix(1);
    return s;
}

bool TemQuebra(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

TEditorIni::TEditorIni(std::string conteudo) : fConteudo(std::move(conteudo)) {}

std::string TEditorIni::FimDeLinha() const {
    // O do arquivo, pela primeira linha; um arquivo sem nenhuma, o do sistema.
    const size_t lf = fConteudo.find('\n');
    if (lf == std::string::npos)
        return FimDeLinhaDoSistema();
    return lf > 0 && fConteudo[lf - 1] == '\r' ? "\r\n" : "\n";
}

TEditorIni::TLocal TEditorIni::Procurar(std::string_view secao, std::string_view chave) const {
    TLocal r;
    bool dentro = false;
    size_t pos = 0;
    while (pos < fConteudo.size()) {
        TLinha l{pos, 0, 0};
        const size_t lf = fConteudo.find('\n', pos);
        l.proxima = lf == std::string::npos ? fConteudo.size() : lf + 1;
        l.fim = lf == std::string::npos ? fConteudo.size() : lf;
        if (l.fim > l.inicio && lf != std::string::npos && fConteudo[l.fim - 1] == '\r')
            --l.fim;
        pos = l.proxima;

        std::string_view texto(fConteudo.data() + l.inicio, l.fim - l.inicio);
        if (l.inicio == 0 && texto.substr(0, Bom.size()) == Bom)
            texto.remove_prefix(Bom.size());
        const std::string_view t = SemBrancosAEsquerda(texto);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t[0] == '[') {
            const size_t fecha = t.find(']');
            if (fecha != std::string_view::npos) {
                if (dentro)
                    break; // só a primeira ocorrência da seção vale
                if (SameText(Aparar(t.substr(1, fecha - 1)), secao)) {
                    dentro = true;
                    r.achouSecao = true;
                    r.depoisDaSecao = l.proxima;
                    r.temFimDeLinha = l.proxima > l.fim;
                }
                continue;
            }
            // "[" sem "]": linha alheia, não abre nem fecha seção.
        }
        if (!dentro)
            continue;
        const size_t igual = t.find('=');
        if (igual == std::string_view::npos || Aparar(t.substr(0, igual)).empty())
            continue;
        r.depoisDaSecao = l.proxima;
        r.temFimDeLinha = l.proxima > l.fim;
        if (!r.chave && SameText(Aparar(t.substr(0, igual)), chave))
            r.chave = l;
    }
    return r;
}

std::optional<std::string> TEditorIni::Ler(std::string_view secao, std::string_view chave) const {
    const TLocal r = Procurar(secao, chave);
    if (!r.chave)
        return std::nullopt;
    const std::string_view linha(fConteudo.data() + r.chave->inicio,
                                 r.chave->fim - r.chave->inicio);
    return std::string(Aparar(linha.substr(linha.find('=') + 1)));
}

void TEditorIni::Gravar(std::string_view secao, std::string_view chave, std::string_view valor) {
    // Só nomes que voltam a ser lidos como foram escritos: sem quebras, sem
    // brancos nas pontas, chave que não parece comentário nem seção.
    const bool chaveRuim = chave.empty() || Aparar(chave) != chave ||
                           chave.find('=') != std::string_view::npos ||
                           std::string_view(";#[").find(chave[0]) != std::string_view::npos;
    const bool secaoRuim = Aparar(secao) != secao || secao.find(']') != std::string_view::npos;
    if (TemQuebra(valor) || TemQuebra(chave) || TemQuebra(secao) || chaveRuim || secaoRuim)
        throw std::invalid_argument("quebra de linha ou nome inválido no INI");
    // A leitura apara o valor: gravado já aparado, a mesma gravação de novo não
    // muda nada e o que se lê é o que se gravou.
    valor = Aparar(valor);
    const TLocal r = Procurar(secao, chave);
    if (r.chave) {
        // Só o texto do valor: chave, brancos em volta do "=" e o fim de linha ficam.
        const size_t igual = fConteudo.find('=', r.chave->inicio);
        size_t inicio = igual + 1;
        while (inicio < r.chave->fim && Branco(fConteudo[inicio]))
            ++inicio;
        size_t fim = r.chave->fim;
        while (fim > inicio && Branco(fConteudo[fim - 1]))
            --fim;
        fConteudo.replace(inicio, fim - inicio, valor);
        return;
    }
    const std::string eol = FimDeLinha();
    std::string novo = std::string(chave) + "=" + std::string(valor);
    size_t onde = fConteudo.size();
    bool comFimDeLinha = fConteudo.empty() || fConteudo.back() == '\n';
    if (r.achouSecao) {
        onde = r.depoisDaSecao;
        comFimDeLinha = r.temFimDeLinha;
    } else {
        novo = "[" + std::string(secao) + "]" + eol + novo;
    }
    // No fim de um arquivo sem fim de linha, o arquivo continua sem ele.
    fConteudo.insert(onde, comFimDeLinha ? novo + eol : eol + novo);
}

} // namespace zelq
