/*
 * Decodes a text reply into a weight or a reading code: a state mark or a minus sign replaces the
 * text with one letter, otherwise the number is cut out and converted. LePeso returns what
 * PedirELer leaves in fpUltimoPesoLido, and LeSerial gives LerPacote the decoder.
 */
#include "protocol/ZelqBALUrano.h"

#include "platform/Texto.h"
#include "protocol/Modelos.h"

namespace zelq {

namespace {

// Posição (a partir de 1) da primeira ocorrência, ou 0.
long Pos(std::string_view s, std::string_view alvo) {
    const size_t p = s.find(alvo);
    return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

// Caractere na posição (a partir de 1); abaixo de 1 vale o primeiro.
char Caractere(std::string_view s, long pos) {
    if (s.empty())
        return '\0';
    const size_t i = pos < 1 ? 0 : static_cast<size_t>(pos - 1);
    return i < s.size() ? s[i] : '\0';
}

} // namespace

double DecodificarUrano(std::string_view resposta) {
    std::string s(resposta);
    const long doisPontos = Pos(resposta, ":");
    // Without "PESO" the position is -2, so the first character is tested. This test wins over the
    // minus sign.
    if (Caractere(resposta, Pos(resposta, "PESO") - 2) == ' ')
        s = "I";
    else if (Caractere(resposta, doisPontos + 1) == '-')
        s = "N";
    if (s.size() > 1) {
        // In "E PESO: 1.250 kg" the colon is at 7 and the g at 16, so six characters from position
        // 9 give "1.250 ". Without a g the count is negative and the text is emptied.
        const long inicio = doisPontos + 2;
        const long quantos = Pos(s, "g") - doisPontos - 3;
        if (quantos <= 0 || static_cast<size_t>(inicio - 1) >= s.size())
            s.clear();
        else
            s = s.substr(static_cast<size_t>(inicio - 1), static_cast<size_t>(quantos));
    }
    if (const auto v = ConverterPeso(s))
        return *v;
    return CodigoDeStatus(Trim(s), false);
}

TZelqBALUrano::TZelqBALUrano(TComponent* AOwner) : TZelqBALClass(AOwner) {
    fpModeloStr = NomeDoModelo(TZelqBALModelo::balUrano);
}

double TZelqBALUrano::LePeso(int MillisecTimeOut) {
    PedirELer(MillisecTimeOut);
    return fpUltimoPesoLido;
}

void TZelqBALUrano::LeSerial(int MillisecTimeOut) {
    LerPacote(MillisecTimeOut, DecodificarUrano);
}

} // namespace zelq
