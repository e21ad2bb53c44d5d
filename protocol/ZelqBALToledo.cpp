#include "protocol/ZelqBALToledo.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "protocol/Modelos.h"

namespace zelq {

double DecodificarToledo(std::string_view resposta) {
    const std::string_view r = UltimoQuadroInteiro(resposta);
    std::string peso;
    double divisor = 1000;
    // Um número só é peso com o quadro terminado: sem ETX nem CR depois dele, o
    // que chegou pode ser o começo de 01250 cortado (015, 01).
    bool terminado = true;
    if (r.size() > 20) {
        peso = Trim(r.substr(2, 6));
        // Bit 3 do status: o peso tem duas casas em vez de três.
        if (BitLigado(static_cast<unsigned char>(r[8]), 3))
            divisor = 100;
    } else {
        const size_t stx = r.find(STX);
        const long inicio = stx == std::string_view::npos ? 0 : static_cast<long>(stx) + 1;
        size_t fim = r.find(ETX);
        if (fim == std::string_view::npos)
            fim = r.find(CR);
        if (fim == std::string_view::npos) {
            fim = r.size();
            terminado = false;
        }
        const long quantos = static_cast<long>(fim) - inicio;
        if (quantos > 0)
            peso = Trim(r.substr(static_cast<size_t>(inicio), static_cast<size_t>(quantos)));
    }
    if (const auto v = ConverterPeso(peso, divisor))
        return terminado ? *v : PesoFalha;
    return CodigoDeStatus(peso, true);
}

TZelqBALToledo::TZelqBALToledo(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balToledo);
    fpFimDeQuadro = FimDoQuadroToledo;
}

double TZelqBALToledo::LePeso(int MillisecTimeOut) {
    return LerUmPedido(MillisecTimeOut);
}

void TZelqBALToledo::LeSerial(int MillisecTimeOut) {
    LerPacote(MillisecTimeOut, DecodificarToledo);
}

} // namespace zelq
