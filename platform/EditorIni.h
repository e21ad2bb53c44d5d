// Editor de INI que preserva cada byte: lê seções e chaves sem diferença de
// caixa (a primeira ocorrência vale) e grava trocando só o texto do valor na
// linha da chave, ou acrescentando uma linha ou uma seção. Comentários, linhas
// em branco, linhas sem "=", colchetes sem par, bytes de controle e o fim de
// linha (CRLF ou LF) ficam como estavam. Só memória: quem lê e grava o disco é
// o TIniFile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zelq {

class TEditorIni {
public:
    explicit TEditorIni(std::string conteudo = {});

    const std::string& Conteudo() const { return fConteudo; }

    // Valor aparado (brancos e bytes de controle nas pontas), ou vazio quando a
    // seção ou a chave não existem.
    std::optional<std::string> Ler(std::string_view secao, std::string_view chave) const;

    // Troca o valor (aparado, como a leitura o devolve) no lugar; a chave nova entra depois da
    // última chave da seção, a seção nova no fim. Um valor com CR ou LF mudaria outras linhas, e um
    // nome com brancos nas pontas, "=" ou "]" não seria lido de volta: são recusados com
    // std::invalid_argument, e nada muda.
    void Gravar(std::string_view secao, std::string_view chave, std::string_view valor);

private:
    struct TLinha {
        size_t inicio;  // primeiro byte da linha
        size_t fim;     // fim do texto, antes de CR LF ou LF
        size_t proxima; // começo da linha seguinte
    };
    struct TLocal {
        bool achouSecao = false;
        size_t depoisDaSecao = 0;  // fim (com o fim de linha) da última linha útil da seção
        bool temFimDeLinha = true; // essa linha termina com fim de linha
        std::optional<TLinha> chave;
    };
    TLocal Procurar(std::string_view secao, std::string_view chave) const;
    std::string FimDeLinha() const;

    std::string fConteudo;
};

} // namespace zelq
