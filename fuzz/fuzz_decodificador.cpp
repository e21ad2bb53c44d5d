// Um decodificador (escolhido na compilação por DECODIFICADOR) contra bytes
// quaisquer, nos dois separadores: nunca lança, nunca dá NaN, e "." e "," leem
// igual, porque os dois viram o separador do locale antes de converter.
#include "platform/Conversao.h"
#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALFilizola.h"
#include "protocol/ZelqBALLucasTec.h"
#include "protocol/ZelqBALToledo.h"
#include "protocol/ZelqBALToledo2180.h"
#include "protocol/ZelqBALUrano.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string_view resposta(reinterpret_cast<const char*>(dados), tamanho);
    double lido[2] = {};
    const char separadores[2] = {',', '.'};
    for (int i = 0; i < 2; ++i) {
        zelq::SetDecimalSeparator(separadores[i]);
        lido[i] = zelq::DECODIFICADOR(resposta);
        if (std::isnan(lido[i]))
            std::abort();
    }
    if (lido[0] != lido[1])
        std::abort();
    return 0;
}
