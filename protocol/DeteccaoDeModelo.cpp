#include "protocol/DeteccaoDeModelo.h"

#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALFilizola.h"
#include "protocol/ZelqBALLucasTec.h"
#include "protocol/ZelqBALToledo.h"
#include "protocol/ZelqBALToledo2180.h"
#include "protocol/ZelqBALUrano.h"

#include <algorithm>

namespace zelq {

namespace {

bool Leitura(double v) {
    return v != PesoFalha;
}

// A última linha inteira (terminada em CR) da resposta.
std::string_view UltimaLinha(std::string_view r) {
    const size_t fim = r.rfind(CR);
    if (fim == std::string_view::npos)
        return {};
    const size_t antes = r.rfind(CR, fim == 0 ? 0 : fim - 1);
    const size_t inicio = antes == std::string_view::npos || antes >= fim ? 0 : antes + 1;
    return r.substr(inicio, fim - inicio);
}

// O último quadro curto com esse fim: STX, até oito bytes de peso ou letra de
// estado, o fim.
bool QuadroCurto(std::string_view r, char fim) {
    const auto corpo = CorpoDoUltimoQuadro(r, std::string_view(&fim, 1), 8);
    return corpo && !corpo->empty() &&
           corpo->find_first_not_of("0123456789.,-+ INS") == std::string_view::npos;
}

} // namespace

std::optional<TModeloDetectado> DetectarModelo(std::string_view r) {
    if (r.find("kg B ") != std::string_view::npos) {
        const double v = LeituraLucasTec(DepoisDoSTX(UltimaLinha(r)));
        if (Leitura(v))
            return TModeloDetectado{TZelqBALModelo::balLucasTec, v, {}};
    }
    if (const std::string_view linha = UltimaLinha(r); linha.find('`') != std::string_view::npos) {
        const double v = LeituraToledo2180(linha);
        if (Leitura(v))
            return TModeloDetectado{TZelqBALModelo::balToledo2180, v, {}};
    }
    if (r.find("PESO") != std::string_view::npos && r.find(':') != std::string_view::npos) {
        const double v = DecodificarUrano(r);
        if (Leitura(v))
            return TModeloDetectado{TZelqBALModelo::balUrano, v, {}};
    }
    if (QuadroCurto(r, ETX) || QuadroCurto(r, CR)) {
        const double toledo = DecodificarToledo(r);
        if (!Leitura(toledo))
            return std::nullopt;
        TModeloDetectado d{TZelqBALModelo::balToledo, toledo, {}};
        // A Filizola só é dita igual quando ela leria o mesmo peso do mesmo quadro.
        if (QuadroCurto(r, ETX) && DecodificarFilizola(r) == toledo)
            d.lemIgual.push_back(TZelqBALModelo::balFilizola);
        return d;
    }
    return std::nullopt;
}
} // namespace zelq
