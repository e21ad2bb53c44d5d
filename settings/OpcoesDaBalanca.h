// As opções que mudam, só naquela execução, a configuração "Serial" de ZELQ.INI:
// as mesmas no zelq-ler e no zelq-servidor.
#pragma once

#include "platform/OpcoesDeLinha.h"
#include "platform/ParametrosDeLinha.h"
#include "protocol/ConfiguracaoDaBalanca.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelq {

struct TOpcoesDaBalanca {
    std::optional<std::string> modelo, porta;
    std::optional<TZelqSerialParity> paridade;
    std::optional<int32_t> bps, bits;
    std::optional<TZelqSerialStop> stop;
    bool pausaFixa = false;
    int timeout = 1000;
    // --ini: o arquivo de configuração no lugar do do usuário; o programa o
    // define (DefinirArquivoDeConfiguracao) antes de ler qualquer coisa.
    std::optional<std::string> ini;
};

// O texto de uso dessas opções, uma por linha, alinhado como o resto do uso.
extern const std::string UsoDasOpcoesDaBalanca;

// Quando args[i] é uma dessas opções, lê o valor (avançando i) e devolve
// verdadeiro; senão não mexe em nada.
bool LerOpcaoDaBalanca(const std::vector<std::string>& args, size_t& i, TOpcoesDaBalanca& o);

// A configuração da interface "Serial" para esta execução: ZELQ.INI lido
// (acrescentando as chaves que faltam) com as opções dadas por cima. Os avisos da
// leitura do arquivo ficam em 'avisos', para o programa dizer uma vez na saída de erro.
// Bits ou stop bits dados que não formam uma linha (1,5 stop bit sem 5 bits, por
// exemplo) são TErroDeUso.
TConfiguracaoDaBalanca ConfiguracaoDasOpcoes(const TOpcoesDaBalanca& o,
                                             std::vector<std::string>& avisos);

} // namespace zelq
