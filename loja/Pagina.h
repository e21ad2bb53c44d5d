// Os arquivos da página da loja, dentro do programa (gerados de loja/pagina/ na
// compilação): nada de fora, nem de uma CDN, nem de uma pasta ao lado.
#pragma once

#include <string_view>
#include <vector>

namespace zelq {

struct TArquivoDaPagina {
    std::string_view caminho; // "/", "/loja.js"…
    std::string_view tipo;    // o Content-Type
    std::string_view conteudo;
};

const std::vector<TArquivoDaPagina>& ArquivosDaPagina();

} // namespace zelq
