#include "settings/uCfgBalanca.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"

namespace zelq {

namespace {

// Chaves e padrões escritos uma vez, para Carregar e Gravar.
const std::string Secao = "BALANCA";
const std::string ChModelo = "MODELO";
const std::string ChPorta = "PORTA";
const std::string ChBPS = "BPS";
const std::string ChBits = "BITS";
const std::string ChParidade = "PARIDADE";
const std::string ChStopBits = "STOP_BITS";

double StopBitsComoNumero(TZelqSerialStop s) {
    switch (s) {
    case TZelqSerialStop::s1:
        return 1;
    case TZelqSerialStop::s1eMeio:
        return 1.5;
    case TZelqSerialStop::s2:
        return 2;
    }
    return 1;
}

// Grava o número só quando o texto guardado não lê já como ele: "1.5" sob a
// vírgula (e "1,5" sob o ponto) fica como está.
void GravarNumero(TIniFile& ini, const std::string& secao, const std::string& chave,
                  double numero) {
    const std::string atual = ini.ReadString(secao, chave, "");
    double lido = 0;
    if (TryNumeroEmQualquerSeparador(atual, lido) && lido == numero)
        ini.WriteString(secao, chave, atual);
    else
        ini.WriteFloat(secao, chave, numero);
}

} // namespace

bool TryNumeroEmQualquerSeparador(std::string_view texto, double& valor) {
    return TryStrToFloat(texto, valor, ',') || TryStrToFloat(texto, valor, '.');
}

double NumeroEmQualquerSeparador(std::string_view texto) {
    double v = 0;
    if (!TryNumeroEmQualquerSeparador(texto, v))
        throw EConvertError("'" + std::string(texto) + "' is not a valid floating point value");
    return v;
}

TZelqSerialStop StopBitsDeNumero(double x) {
    if (x == 1)
        return TZelqSerialStop::s1;
    if (x == 2)
        return TZelqSerialStop::s2;
    return TZelqSerialStop::s1eMeio;
}

std::string LerString(TIniFile& ini, const std::string& secao, const std::string& chave,
                      const std::string& padrao, bool gravar) {
    std::string v = ini.ReadString(secao, chave, padrao);
    if (gravar)
        ini.WriteString(secao, chave, v);
    return v;
}

int32_t LerInteger(TIniFile& ini, const std::string& secao, const std::string& chave,
                   int32_t padrao, bool gravar) {
    const int32_t v = ini.ReadInteger(secao, chave, padrao);
    if (gravar)
        ini.WriteInteger(secao, chave, v);
    return v;
}

double LerFloat(TIniFile& ini, const std::string& secao, const std::string& chave, double padrao,
                bool gravar) {
    double v = padrao;
    if (!TryNumeroEmQualquerSeparador(ini.ReadString(secao, chave, ""), v))
        v = padrao;
    if (gravar)
        GravarNumero(ini, secao, chave, v);
    return v;
}

std::string Capitalizar(const std::string& texto) {
    if (texto.empty())
        return texto;
    return UpperCase(texto.substr(0, 1)) + LowerCase(texto.substr(1));
}

void TCfgBalanca::Carregar() {
    TIniFile ini(ArquivoConfiguracao);
    modelo = LerString(ini, Secao, ChModelo, "TOLEDO", true);
    porta = LerString(ini, Secao, ChPorta, "COM1", true);
    bps = LerInteger(ini, Secao, ChBPS, 9600, true);
    bits = LerInteger(ini, Secao, ChBits, 8, true);
    paridade = StrToParidade(LerString(ini, Secao, ChParidade, "", true));
    stopBits = StopBitsDeNumero(LerFloat(ini, Secao, ChStopBits, 1, true));
}

void TCfgBalanca::Gravar() const {
    TIniFile ini(ArquivoConfiguracao);
    ini.WriteString(Secao, ChModelo, modelo);
    ini.WriteString(Secao, ChPorta, porta);
    ini.WriteInteger(Secao, ChBPS, bps);
    ini.WriteInteger(Secao, ChBits, bits);
    ini.WriteString(Secao, ChParidade, ParidadeToStr(paridade));
    GravarNumero(ini, Secao, ChStopBits, StopBitsComoNumero(stopBits));
}

std::string TCfgBalanca::ParidadeToStr(TZelqSerialParity p) {
    switch (p) {
    case TZelqSerialParity::pNone:
        return "Nenhum";
    case TZelqSerialParity::pOdd:
        return "Odd";
    case TZelqSerialParity::pEven:
        return "Even";
    case TZelqSerialParity::pMark:
        return "Mark";
    case TZelqSerialParity::pSpace:
        return "Space";
    }
    return "Nenhum";
}

TZelqSerialParity TCfgBalanca::StrToParidade(const std::string& texto) {
    const std::string s = UpperCase(Trim(texto));
    if (s == "EVEN")
        return TZelqSerialParity::pEven;
    if (s == "ODD")
        return TZelqSerialParity::pOdd;
    if (s == "MARK")
        return TZelqSerialParity::pMark;
    if (s == "SPACE")
        return TZelqSerialParity::pSpace;
    return TZelqSerialParity::pNone;
}

} // namespace zelq
