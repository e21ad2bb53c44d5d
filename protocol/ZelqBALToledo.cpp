#include "protocol/ZelqBALToledo.h"

#include "device/ZelqDevice.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"

namespace zelq {

namespace {

// O peso de um quadro curto: o texto aparado; um número só vale com o quadro
// terminado.
double PesoDoCurto(std::string_view texto, bool terminado) {
    const std::string peso = Trim(texto);
    if (const auto v = ConverterPeso(peso))
        return terminado ? *v : PesoFalha;
    return CodigoDeStatus(peso, true);
}

} // namespace

double DecodificarToledo(std::string_view r) {
    if (r.size() > 20) {
        // Uma balança que manda sem parar junta quadros curtos: vale o último.
        if (const auto corpo = CorpoDoUltimoQuadro(r, FormaToledo.fins, FormaToledo.corpoCurto);
            corpo && !corpo->empty())
            return PesoDoCurto(*corpo, true);
        const std::string peso = Trim(r.substr(2, 6));
        // Bit 3 do status: o peso tem duas casas em vez de três.
        const double divisor = BitLigado(static_cast<unsigned char>(r[8]), 3) ? 100 : 1000;
        if (const auto v = ConverterPeso(peso, divisor))
            return *v;
        return CodigoDeStatus(peso, true);
    }
    if (const auto corpo = CorpoDoUltimoQuadro(r, FormaToledo.fins))
        return PesoDoCurto(*corpo, true);
    // Um STX sem fim depois: o quadro foi cortado (015 pode ser o começo de 01250).
    if (const size_t stx = r.rfind(STX); stx != std::string_view::npos)
        return PesoDoCurto(r.substr(stx + 1), false);
    // Sem STX: até o primeiro ETX, senão o primeiro CR; um número vale só se
    // enche o campo de peso.
    size_t fim = r.find(ETX);
    if (fim == std::string_view::npos)
        fim = r.find(CR);
    const bool terminado = fim != std::string_view::npos && fim >= CampoDePeso;
    return PesoDoCurto(r.substr(0, fim), terminado);
}

TZelqBALToledo::TZelqBALToledo(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balToledo);
    fpForma = FormaToledo;
}

double TZelqBALToledo::LePeso(int MillisecTimeOut) {
    return LerUmPedido(MillisecTimeOut);
}

void TZelqBALToledo::LeSerial(int MillisecTimeOut) {
    LerPacote(MillisecTimeOut, DecodificarToledo);
}

} // namespace zelq
