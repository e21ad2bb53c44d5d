#include "protocol/ZelqBALLucasTec.h"

#include "device/ZelqDevice.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"

#include <cmath>
#include <exception>
#include <optional>

namespace zelq {

namespace {

// O número antes do rótulo; nada quando não há rótulo ou número que converta.
std::optional<double> ValorAntes(std::string_view S, std::string_view Rotulo) {
    const size_t pos = UpperCase(S).find(UpperCase(Rotulo));
    if (pos == std::string::npos)
        return std::nullopt;
    const std::string antes = Trim(S.substr(0, pos));
    const size_t branco = antes.rfind(' ');
    if (antes.empty() || branco == std::string::npos)
        return std::nullopt;
    return ConverterPeso(antes.substr(branco));
}

} // namespace

double LeValor(std::string_view S, std::string_view Rotulo) {
    return ValorAntes(S, Rotulo).value_or(0);
}

double LeituraLucasTec(std::string_view S) {
    // O teste de presença é com caixa exata, ao contrário dos rótulos de LeValor.
    // Sem "kg B ", ou sem um bruto que converta, a linha não disse peso nenhum:
    // é falha, nunca 0 kg estável.
    if (S.find("kg B ") == std::string_view::npos)
        return PesoFalha;
    const std::optional<double> bruto = ValorAntes(S, "kg B");
    if (!bruto)
        return PesoFalha;
    const double L = LeValor(S, "kg L");
    const double T = LeValor(S, "kg T");
    const double B = *bruto;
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
        LerLinhas(4, MillisecTimeOut, DepoisDoSTX, LeituraLucasTec);
    } catch (const std::exception& e) {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta = e.what();
    } catch (...) {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta = "Erro desconhecido";
    }
}

} // namespace zelq
