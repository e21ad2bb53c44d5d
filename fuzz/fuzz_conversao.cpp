// Conversões de texto e número: texto -> número -> texto -> número fica estável,
// inteiros voltam exatos, e nada lança fora das funções que dizem lançar.
#include "platform/Conversao.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Exigir(bool condicao) {
    if (!condicao)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace zelq;
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    for (char sep : {',', '.'}) {
        SetDecimalSeparator(sep);
        double v = 0;
        if (TryStrToFloat(texto, v, sep)) {
            Exigir(std::isfinite(v));
            // O texto mais curto (15 algarismos) é um ponto fixo: lido de novo e
            // escrito de novo, dá o mesmo texto.
            const std::string t1 = FloatToStr(v, sep);
            double v1 = 0;
            Exigir(TryStrToFloat(t1, v1, sep));
            Exigir(FloatToStr(v1, sep) == t1);
            FormatFloat("00.000", v);
        }
        int32_t n = 0;
        if (TryStrToInt(texto, n)) {
            int32_t de_volta = 0;
            Exigir(TryStrToInt(IntToStr(n), de_volta) && de_volta == n);
        }
    }
    // Os bytes como um double qualquer: escrito e lido de novo, sem NaN novo.
    if (tamanho >= sizeof(double)) {
        double v = 0;
        std::memcpy(&v, dados, sizeof v);
        // Perto do maior double, 15 algarismos arredondam para fora da faixa e o
        // texto não volta (estouro não converte): fora disso, volta sempre.
        if (std::isfinite(v) && std::fabs(v) < 1.7976931348623e308) {
            const std::string t = FloatToStr(v, ',');
            double lido = 0;
            Exigir(TryStrToFloat(t, lido, ','));
            Exigir(FloatToStr(lido, ',') == t);
        }
        FormatFloat("00.000", v);
    }
    return 0;
}
