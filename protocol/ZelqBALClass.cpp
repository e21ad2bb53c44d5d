/*
 * Holds what the model drivers share: turning reply text into a weight or a negative status code,
 * and the request and receive cycle. A driver asks through PedirELer or LerUmPedido, which call
 * its own LeSerial; that in turn can use LerPacote for one packet or LerLinhas for several lines.
 * The outcome is left in fpUltimoPesoLido and fpUltimaResposta, which TZelqBAL reads afterwards.
 */
#include "protocol/ZelqBALClass.h"

#include "device/ZelqDevice.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/PortaSerial.h"
#include "platform/Prazo.h"
#include "protocol/CicloDePedido.h"
#include "protocol/ZelqBAL.h"

#include <chrono>
#include <optional>
#include <vector>

namespace zelq {

std::string TrocarSeparadores(std::string_view texto) {
    std::string s(texto);
    const char sep = DecimalSeparator();
    for (char& c : s)
        if (c == '.' || c == ',')
            c = sep;
    return s;
}

std::optional<double> ConverterPeso(std::string_view texto, double divisor) {
    const std::string w = TrocarSeparadores(texto);
    TConversao r = TConversao::NaoNumero;
    double v = 0;
    // The separator decides the scale: "1.250" is taken as 1.25 and the divisor is ignored, while
    // "01250" becomes 1250 / 1000 = 1.25.
    if (w.find(DecimalSeparator()) != std::string::npos) {
        r = ConverterDecimal(w, v, DecimalSeparator());
    } else {
        // Brancos à direita valem como os da esquerda: "01250 " é 1,25, não 0.
        const size_t fim = w.find_last_not_of(' ');
        int32_t n = 0;
        // Text made only of blanks gives npos, and an empty view is converted instead of letting
        // npos + 1 wrap around.
        r = ConverterInteiro(std::string_view(w).substr(0, fim == std::string::npos ? 0 : fim + 1),
                             n);
        v = n / divisor;
    }
    if (r == TConversao::Ok)
        return v;
    // Um número que estoura é uma resposta estragada, nunca 0 kg estável.
    if (r == TConversao::ForaDaFaixa)
        return PesoFalha;
    return std::nullopt;
}

double CodigoDeStatus(std::string_view aparado, bool aceitaSobrecarga) {
    // Must come before the switch, which reads the first character.
    if (aparado.empty())
        return PesoFalha;
    switch (aparado[0]) {
    case 'I':
        return PesoInstavel;
    case 'N':
        return PesoNegativo;
    case 'S':
        return aceitaSobrecarga ? PesoSobrecarga : PesoFalha;
    default:
        // Letra que o driver não conhece (ruído, velocidade errada): a balança
        // não disse peso nenhum, então é falha, nunca 0 kg estável.
        return PesoFalha;
    }
}

// An empty reply gives false: silence is not taken as a sign of wrong line settings.
bool RespostaIlegivel(std::string_view resposta) {
    for (const char c : resposta) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 || b > 0x7e) && c != STX && c != ETX && c != CR && c != '\n')
            return true;
    }
    return false;
}

TZelqBALClass::TZelqBALClass(TComponent* AOwner) {
    // A null owner fails here too. The owner's device must already exist, which is why TZelqBAL
    // creates it before its first driver.
    auto* bal = dynamic_cast<TZelqBAL*>(AOwner);
    if (!bal)
        throw EZelqErro("Essa Classe deve ser instanciada por TZelqBAL");
    fpDevice = bal->Device();
    fpDevice->SetDefaultValues();
}

void TZelqBALClass::Ativar() {
    if (fpAtivo)
        return;
    // With no port name the driver still becomes active, without opening anything. The flag is set
    // after the opening, so an exception there leaves the driver inactive.
    if (!fpDevice->Porta().empty())
        fpDevice->Ativar();
    fpAtivo = true;
    fpUltimaResposta.clear();
    fpUltimoPesoLido = 0;
}

void TZelqBALClass::Desativar() {
    if (!fpAtivo)
        return;
    if (!fpDevice->Porta().empty())
        fpDevice->Desativar();
    fpAtivo = false;
}

double TZelqBALClass::LePeso(int) {
    throw EZelqErro("Função LePeso não implementada em: " + fpModeloStr);
}

void TZelqBALClass::LeSerial(int) {
    throw EZelqErro("Procedure LeSerial não implementada em: " + fpModeloStr);
}

void TZelqBALClass::Pedir() {
    // Left at its default for the fixed pause; only the adaptive one passes the frame shape and
    // the silence worked out from the current line settings.
    TFimDaResposta fim;
    if (fpPausa == TPausaDoPedido::Adaptativa)
        fim = {fpForma, SilencioDeFim(fpDevice->Linha())};
    PedirPeso(
        fpDevice->Transporte(), [this](const std::string& s) { fpDevice->EnviaString(s); }, fim);
}

void TZelqBALClass::PedirELer(int MillisecTimeOut) {
    Pedir();
    LeSerial(MillisecTimeOut);
}

double TZelqBALClass::LerUmPedido(int MillisecTimeOut) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    PedirELer(MillisecTimeOut);
    return fpUltimoPesoLido;
}

// Status codes go through the same comparison: three -2 give -2, but 1.25, 1.25, 1.255 give -1.
double TresUltimasConcordam(double a, double b, double c) {
    return (a == b && b == c) ? c : PesoInstavel;
}

// Needs linhas to be at least 3, since the last three readings are indexed without a check.
void TZelqBALClass::LerLinhas(int linhas, int MillisecTimeOut,
                              std::string_view (*guardar)(std::string_view),
                              double (*ler)(std::string_view linha)) {
    std::vector<double> leitura;
    std::optional<std::string> semPeso; // a primeira das linhas que decidem sem peso
    for (int k = 0; k < linhas; ++k) {
        const std::string linha =
            fpDevice->Transporte().RecvTerminated(MillisecTimeOut, std::string(1, CR));
        // Copied into the field before ler runs, because the view from guardar may point into
        // linha, which dies with this iteration.
        fpUltimaResposta = std::string(guardar(linha));
        leitura.push_back(ler(fpUltimaResposta));
        // Only the last three lines count: with five lines, a -9 at k = 0 or 1 is ignored, and
        // from k = 2 on the first one is remembered.
        if (k >= linhas - 3 && leitura.back() == PesoFalha && !semPeso)
            semPeso = fpUltimaResposta;
    }
    fpUltimoPesoLido =
        TresUltimasConcordam(leitura[linhas - 3], leitura[linhas - 2], leitura[linhas - 1]);
    // Overrides the agreement test: -9, 1.25, 1.25 would come out as unstable (-1), but is
    // reported as -9 along with the line that failed.
    if (semPeso) {
        fpUltimoPesoLido = PesoFalha;
        fpUltimaResposta = *semPeso;
    }
}

void TZelqBALClass::LerPacote(int MillisecTimeOut,
                              double (*decodificar)(std::string_view resposta)) {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
        fpUltimaResposta = ReceberResposta(fpDevice->Transporte(), MillisecTimeOut, fpForma);
        fpUltimoPesoLido = decodificar(fpUltimaResposta);
    } catch (...) {
        // The stored reply tells the two failures apart: still empty if reception threw, kept for
        // diagnosis if decoding did.
        fpUltimoPesoLido = PesoFalha;
    }
}

} // namespace zelq
