// Os cinco modelos de balança por todos os nomes que o ZELQ usa, numa tabela só:
// o do ZELQ.INI ("TOLEDO2180"), o da lista do diálogo ("Toledo2180") e o dos
// relatórios e do motor ("Toledo 2180").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelq {

enum class TZelqBALModelo : uint8_t {
    balNenhum,
    balFilizola,
    balToledo,
    balToledo2180,
    balUrano,
    balLucasTec
};

struct TNomesDoModelo {
    TZelqBALModelo modelo;
    const char* noArquivo; // "TOLEDO2180"
    const char* naLista;   // "Toledo2180"
    const char* nome;      // "Toledo 2180"
};

// Na ordem da enumeração.
inline constexpr TNomesDoModelo Modelos[] = {
    {TZelqBALModelo::balFilizola, "FILIZOLA", "Filizola", "Filizola"},
    {TZelqBALModelo::balToledo, "TOLEDO", "Toledo", "Toledo"},
    {TZelqBALModelo::balToledo2180, "TOLEDO2180", "Toledo2180", "Toledo 2180"},
    {TZelqBALModelo::balUrano, "URANO", "Urano", "Urano"},
    {TZelqBALModelo::balLucasTec, "LUCASTEC", "LucasTec", "LucasTec"},
};

// "TOLEDO2180"; "Nenhum" para balNenhum.
const char* NomeNoArquivo(TZelqBALModelo modelo);
// "Toledo 2180"; "Não Definida" para balNenhum.
const char* NomeDoModelo(TZelqBALModelo modelo);
// O modelo de um MODELO do ZELQ.INI (aparado, em qualquer caixa); outro texto é
// balNenhum (a interface fica sem modelo).
TZelqBALModelo ModeloDoArquivo(std::string_view texto);
// Um dos cinco por qualquer das formas que as ferramentas escrevem ("Toledo2180"
// ou "Toledo 2180"), em qualquer caixa; nada quando não é um deles.
std::optional<TZelqBALModelo> ModeloPeloNome(std::string_view texto);
// "Filizola, Toledo, Toledo2180, Urano ou LucasTec", para as mensagens de uso.
std::string ListaDeModelos();

} // namespace zelq
