// JSON de entrada (o que chega de fora: mensagens do broker), lido numa árvore
// pequena. Nada de locale: os números passam pela conversão explícita. Um texto
// que não é JSON, fundo demais ou com lixo depois do valor não é lido.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelq {

class TValorJson {
public:
    enum class TTipo : uint8_t { Nulo, Logico, Numero, Texto, Lista, Objeto };

    TTipo Tipo() const { return fTipo; }
    bool Objeto() const { return fTipo == TTipo::Objeto; }
    // O campo de um objeto (nulo quando não há, ou quando isto não é objeto).
    const TValorJson* Campo(std::string_view nome) const;
    std::optional<double> Numero() const;
    std::optional<bool> Logico() const;
    // O texto de um valor texto (nulo nos outros tipos).
    const std::string* Texto() const;
    const std::vector<TValorJson>& Itens() const { return fItens; }

    // Atalhos para campos de um objeto.
    std::optional<double> NumeroEm(std::string_view nome) const;
    std::optional<bool> LogicoEm(std::string_view nome) const;
    std::string TextoEm(std::string_view nome) const; // vazio quando não é texto

private:
    friend class TLeitorJson;
    TTipo fTipo = TTipo::Nulo;
    bool fLogico = false;
    double fNumero = 0;
    std::string fTexto;
    std::vector<TValorJson> fItens;                          // lista
    std::vector<std::pair<std::string, TValorJson>> fCampos; // objeto (o último repetido vale)
};

// Até 32 níveis de listas e objetos; nada quando o texto não é um valor JSON.
std::optional<TValorJson> LerJson(std::string_view texto);

} // namespace zelq
