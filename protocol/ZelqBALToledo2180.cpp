#include "protocol/ZelqBALToledo2180.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "protocol/Modelos.h"

namespace zelq {

double LeituraToledo2180(std::string_view linha) {
    // Sem a crase, sem nada depois dela, ou com um peso que não converte, a linha
    // não disse peso nenhum: é falha, nunca 0 kg estável.
    const size_t crase = linha.find('`');
    if (crase == std::string_view::npos || crase + 1 == linha.size())
        return PesoFalha;
    std::string w(linha.substr(crase + 1, 6));
    w.insert(w.size() < 5 ? w.size() : 5, 1, '.');
    double v = 0;
    return TryStrToFloat(TrocarSeparadores(w), v) ? v : PesoFalha;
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
        // A linha inteira é a resposta guardada.
        LerLinhas(
            5, MillisecTimeOut, [](std::string_view linha) { return linha; }, LeituraToledo2180);
    } catch (...) {
        fpUltimoPesoLido = PesoFalha;
    }
}

} // namespace zelq
