// Uma leitura da Toledo feita agora, como o laço a entrega ao leitor, e a
// publicação dela no instantâneo com o número seguinte, como o laço numera.
#pragma once

#include "protocol/Leitura.h"
#include "servidor/Instantaneo.h"

namespace zelq::teste {

inline TLeitura Leitura(double lido, uint64_t numero = 0) {
    TLeitura l = LeituraDe(lido, "", "Toledo");
    l.numero = numero;
    l.quando = std::chrono::system_clock::now();
    l.quandoMonotonico = TRelogioMonotonico::now();
    return l;
}

inline void Publicar(TInstantaneo& inst, double lido) {
    inst.Publicar(Leitura(lido, inst.NumeroAtual() + 1));
}

} // namespace zelq::teste
