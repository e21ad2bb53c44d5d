#include "protocol/ZelqBALFilizola.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "platform/Prazo.h"
#include "protocol/Modelos.h"

#include <chrono>

namespace zelq {

double DecodificarFilizola(std::string_view resposta) {
    std::string_view r = UltimoQuadroInteiro(resposta);
    if (!r.empty() && r.front() == STX)
        r.remove_prefix(1);
    // Sem o ETX no fim o quadro foi cortado: uma letra de estado ainda vale,
    // um número não (015 pode ser o começo de 01250).
    const bool terminado = !r.empty() && r.back() == ETX;
    if (terminado)
        r.remove_suffix(1);
    const std::string texto = TrocarSeparadores(r);
    std::optional<double> v;
    if (texto.size() > 10) {
        // Quadro longo: só os seis primeiros caracteres, sempre em milésimos.
        double d = 0;
        if (TryStrToFloat(texto.substr(0, 6), d))
            v = d / 1000;
    } else {
        v = ConverterPeso(texto);
    }
    if (v)
        return terminado ? *v : PesoFalha;
    return CodigoDeStatus(Trim(texto), true);
}

TZelqBALFilizola::TZelqBALFilizola(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balFilizola);
    fpFimDeQuadro = FimDoQuadroFilizola;
}

double TZelqBALFilizola::LePeso(int MillisecTimeOut) {
    double resultado = 0;
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    const TPrazo prazo = TPrazo::EmMs(MillisecTimeOut, fpDevice->Transporte());
    while (resultado <= 0 && !prazo.Passou()) {
        Pedir();
        // Distância absoluta ao prazo: se ele passou durante a pausa, o quanto passou.
        LeSerial(static_cast<int>((prazo.Passou() ? prazo.Excesso() : prazo.Falta()).count()));
        resultado = fpUltimoPesoLido;
    }
    return resultado;
}

void TZelqBALFilizola::LeSerial(int MillisecTimeOut) {
    LerPacote(MillisecTimeOut, DecodificarFilizola);
}

} // namespace zelq
