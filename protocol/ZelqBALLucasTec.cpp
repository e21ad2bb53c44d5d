#include "protocol/ZelqBALLucasTec.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "protocol/Modelos.h"

#include <cmath>
#include <exception>

namespace zelq {

double LeValor(std::string_view S, std::string_view Rotulo) {
    const size_t pos = UpperCase(S).find(UpperCase(Rotulo));
    if (pos == std::string::npos)
        return 0;
    const std::string antes = Trim(S.substr(0, pos));
    const size_t branco = antes.rfind(' ');
    if (antes.empty() || branco == std::string::npos)
        return 0;
    return ConverterPeso(antes.substr(branco)).value_or(0);
}

double LeituraLucasTec(std::string_view S) {
    // O teste de presença é com caixa exata, ao contrário dos rótulos de LeValor.
    if (S.find("kg B ") == std::string_view::npos)
        S = "I";
    if (S.size() <= 1)
        return 0;
    const double L = LeValor(S, "kg L");
    const double T = LeValor(S, "kg T");
    const double B = LeValor(S, "kg B");
    if (L == PesoFalha || T == PesoFalha || B == PesoFalha)
        return PesoFalha; // um dos números estourou
    if (T > B)
        return PesoNegativo;
    if (L > 0)
        return L;
    // Sem líquido, o líquido é bruto menos tara, no grama: o cliente não paga o pote.
    return std::round((B - T) * 1000) / 1000;
}

std::string_view DepoisDoSTX(std::string_view linha) {
    const size_t stx = linha.find(STX);
    return stx == std::string_view::npos ? linha : linha.substr(stx + 1);
}

TZelqBALLucasTec::TZelqBALLucasTec(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balLucasTec);
}

double TZelqBALLucasTec::LePeso(int MillisecTimeOut) {
    return LerUmPedido(MillisecTimeOut);
}

void TZelqBALLucasTec::LeSerial(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        double leitura[4] = {};
        for (double& l : leitura) {
            const std::string linha =
                fpDevice->Transporte().RecvTerminated(MillisecTimeOut, std::string(1, CR));
            fpUltimaResposta = std::string(DepoisDoSTX(linha));
            l = LeituraLucasTec(fpUltimaResposta);
        }
        fpUltimoPesoLido = TresUltimasConcordam(leitura[1], leitura[2], leitura[3]);
    } catch (const std::exception& e) {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta = e.what();
    } catch (...) {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta = "Erro desconhecido";
    }
}

} // namespace zelq
