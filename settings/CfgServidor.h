// A seção [SERVIDOR] de ZELQ.INI, do zelq-servidor: as chaves e os padrões
// escritos uma vez, como TCfgBalanca faz com a [BALANCA].
#pragma once

#include <string>
#include <vector>

namespace zelq {

class TIniFile;

struct TCfgServidor {
    // ORIGENS, como escrito: as origens (página) que o navegador pode usar.
    std::string origens;
    // PESO_MINIMO em kg: até ele uma leitura estável é prato vazio, nunca um item.
    double pesoMinimo = 0;
    // TOKEN_ARQUIVO: o arquivo do token de acesso, pedido além do loopback.
    std::string tokenArquivo;

    // Lê a seção sem mudar o arquivo; um valor que não se lê vale o padrão, e o
    // aviso vai para 'avisos'.
    static TCfgServidor Ler(TIniFile& ini, std::vector<std::string>& avisos);
    // Acrescenta as chaves que faltam com os padrões; as que existem ficam como
    // estão. A gravação lança EIniFileError.
    static void Completar(TIniFile& ini);
    // Grava ORIGENS como dada (o resto do arquivo fica como está).
    static void GravarOrigens(TIniFile& ini, const std::string& origens);
};

} // namespace zelq
