#include "protocol/ZelqBALFilizola.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "platform/Prazo.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace zelq {

double DecodificarFilizola(std::string_view r) {
    std::string_view corpo;
    bool terminado = false;
    if (const auto quadro = CorpoDoUltimoQuadro(r, FormaFilizola.fins)) {
        corpo = *quadro;
        terminado = true;
    } else if (const size_t stx = r.rfind(STX); stx != std::string_view::npos) {
        // Sem o ETX o quadro foi cortado: uma letra de estado ainda vale, um
        // número não (015 pode ser o começo de 01250).
        corpo = r.substr(stx + 1);
    } else {
        // Sem STX só o último ETX sai, e um número vale só se enche o campo.
        corpo = r;
        if (!corpo.empty() && corpo.back() == ETX) {
            corpo.remove_suffix(1);
            terminado = corpo.size() >= CampoDePeso;
        }
    }
    const std::string texto = TrocarSeparadores(corpo);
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
    fpForma = FormaFilizola;
}

double TZelqBALFilizola::LePeso(int MillisecTimeOut) {
    double resultado = 0;
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    ITransporte& linha = fpDevice->Transporte();
    const TPrazo prazo = TPrazo::EmMs(MillisecTimeOut, linha);
    // A resposta mais curta que vale um peso: o campo e o ETX, no tempo da linha.
    const auto respostaMaisCurta = std::chrono::ceil<std::chrono::microseconds>(
        static_cast<int64_t>(CampoDePeso + 1) * fpDevice->Linha().TempoDeByte());
    std::optional<TPrazo> proximoPedido;
    while (resultado <= 0 && !prazo.Passou()) {
        // Com a pausa adaptativa a resposta acaba cedo; de novo, só no ritmo do
        // protocolo: um ENQ a cada pausa, não tão rápido quanto a linha deixa. O
        // ritmo vale até o fim: um pedido cuja resposta não cabe antes do prazo
        // não sai (perto do prazo a espera arredondada daria zero, e os ENQ
        // sairiam em rajada).
        if (proximoPedido) {
            if (proximoPedido->Fim() + respostaMaisCurta > prazo.Fim())
                break;
            while (!proximoPedido->Passou())
                linha.Esperar(std::max(proximoPedido->Falta(), std::chrono::milliseconds(1)));
        }
        proximoPedido.emplace(PausaDoProtocolo, linha);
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
