/*
 * Writes each line to stderr with the program's name and flushes it, then hands the bare line to
 * the installed output, if any.
 */
#include "servidor/Diario.h"

#include "platform/Terminal.h"

#include <cstdio>

namespace zelq {

namespace {
TSaidaDoDiario gSaida = nullptr;
}

void Registrar(const std::string& linha, TGravidade gravidade) {
    Escrever(stderr, "zelq-servidor: " + linha + "\n");
    std::fflush(stderr);
    if (gSaida)
        gSaida(gravidade, linha);
}

void DefinirSaidaDoDiario(TSaidaDoDiario saida) {
    gSaida = saida;
}

} // namespace zelq
