// Uma leitura da Toledo feita agora, como o leitor a publica no instantâneo.
#pragma once

#include "servidor/Instantaneo.h"

namespace zelq::teste {

inline TLeituraServida Leitura(double peso) {
    TLeituraServida l;
    l.peso = peso;
    l.modelo = "Toledo";
    l.lidoEmMonotonico = TRelogioMonotonico::now();
    return l;
}

} // namespace zelq::teste
