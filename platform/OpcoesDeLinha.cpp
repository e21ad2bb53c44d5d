/*
 * Reads option values for the terminal tools, throwing TErroDeUso when one is missing or invalid.
 */
#include "platform/OpcoesDeLinha.h"

#include "platform/Conversao.h"

namespace zelq {

int32_t InteiroDaOpcao(const std::string& opcao, const std::string& valor, int32_t minimo) {
    int32_t n = 0;
    // The character filter runs first, so blanks, a plus sign or letters never reach the
    // conversion.
    if (valor.empty() || valor.find_first_not_of("0123456789-") != std::string::npos ||
        !TryStrToInt(valor, n) || n < minimo)
        throw TErroDeUso{"valor inválido para " + opcao + ": " + valor};
    return n;
}

const std::string& ValorDaOpcao(const std::vector<std::string>& args, size_t& i) {
    if (i + 1 >= args.size())
        throw TErroDeUso{"falta o valor de " + args[i]};
    // Leaves i on the value, so the caller's own increment moves to the next option.
    return args[++i];
}

} // namespace zelq
