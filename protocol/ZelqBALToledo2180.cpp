#include "protocol/ZelqBALToledo2180.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "protocol/Modelos.h"

namespace zelq {

double LeituraToledo2180(std::string_view linha) {
    std::string w = "I";
    const size_t crase = linha.find('`');
    if (crase != std::string_view::npos) {
        w = std::string(linha.substr(crase + 1, 6));
        w.insert(w.size() < 5 ? w.size() : 5, 1, '.');
    }
    double v = 0;
    return TryStrToFloat(TrocarSeparadores(w), v) ? v : 0;
}

TZelqBALToledo2180::TZelqBALToledo2180(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balToledo2180);
}

double TZelqBALToledo2180::LePeso(int MillisecTimeOut) {
    return LerUmPedido(MillisecTimeOut);
}

void TZelqBALToledo2180::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        double leitura[5] = {};
        for (double& l : leitura) {
            fpUltimaResposta =
                fpDevice->Transporte().RecvTerminated(MillisecTimeOut, std::string(1, CR));
            l = LeituraToledo2180(fpUltimaResposta);
        }
        fpUltimoPesoLido = TresUltimasConcordam(leitura[2], leitura[3], leitura[4]);
    } catch (...) {
        fpUltimoPesoLido = PesoFalha;
    }
}

} // namespace zelq
