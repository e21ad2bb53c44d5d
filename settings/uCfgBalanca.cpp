#include "settings/uCfgBalanca.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"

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
const std::string ChPausa = "PAUSA";

// O texto a gravar para um número: o guardado, quando já lê como ele ("1.5" sob
// a vírgula e "1,5" sob o ponto ficam como estão), senão o do locale.
std::string TextoDoNumero(const TIniFile& ini, const std::string& secao, const std::string& chave,
                          double numero) {
    const std::string atual = ini.ReadString(secao, chave, "");
    double lido = 0;
    if (TryNumeroEmQualquerSeparador(atual, lido) && lido == numero)
        return atual;
    return FloatToStr(numero);
}

} // namespace

bool TryNumeroEmQualquerSeparador(std::string_view texto, double& valor) {
    return TryStrToFloat(texto, valor, ',') || TryStrToFloat(texto, valor, '.');
}

bool TryDecimalSimples(std::string_view texto, double& valor) {
    const size_t separador = texto.find_first_of(",.");
    const bool forma = texto.find_first_not_of("0123456789,.") == std::string_view::npos &&
                       texto.find_first_of("0123456789") != std::string_view::npos &&
                       (separador == std::string_view::npos ||
                        texto.find_first_of(",.", separador + 1) == std::string_view::npos);
    return forma && TryNumeroEmQualquerSeparador(texto, valor);
}

double NumeroEmQualquerSeparador(std::string_view texto) {
    double v = 0;
    if (!TryNumeroEmQualquerSeparador(texto, v))
        throw EConvertError("'" + std::string(texto) + "' is not a valid floating point value");
    return v;
}

std::string LerString(TIniFile& ini, const std::string& secao, const std::string& chave,
                      const std::string& padrao, bool gravar) {
    if (gravar)
        ini.Aplicar({{secao, chave, padrao, TQuandoGravar::SeFaltar}});
    return ini.ReadString(secao, chave, padrao);
}

std::string Capitalizar(const std::string& texto) {
    if (texto.empty())
        return texto;
    return UpperCase(texto.substr(0, 1)) + LowerCase(texto.substr(1));
}

namespace {

// Uma leitura da seção: o valor de cada chave, o que falta acrescentar e os avisos.
class TLeituraDaSecao {
public:
    TLeituraDaSecao(TIniFile& ini, std::vector<std::string>& avisos) : fIni(ini), fAvisos(avisos) {}

    // Uma chave opcional: lida quando está no arquivo, nunca acrescentada.
    std::optional<std::string> SeHouver(const std::string& chave) {
        const auto v = fIni.LerGuardado(Secao, chave);
        if (v && v->size() > MaxValorIni) {
            Ilegivel(chave, *v, "");
            return std::nullopt;
        }
        return v;
    }
    void Ilegivel(const std::string& chave, const std::string& texto, const std::string& padrao) {
        fAvisos.push_back(AvisoDeValorIlegivel(fIni.FileName(), chave, texto, padrao));
    }

    std::string Texto(const std::string& chave, const std::string& padrao) {
        const auto v = fIni.LerGuardado(Secao, chave);
        if (!v) {
            Faltou(chave, padrao, TQuandoGravar::SeFaltar);
            return padrao;
        }
        if (v->size() > MaxValorIni) {
            Ilegivel(chave, *v, padrao);
            return padrao;
        }
        return *v;
    }
    int32_t Inteiro(const std::string& chave, int32_t padrao) {
        return Numerico(chave, padrao, IntToStr(padrao), TryInteiroIni);
    }
    // Um número fora do que vale (valido dá falso) também não se lê.
    double Numero(const std::string& chave, double padrao, bool (*valido)(double) = nullptr) {
        return Numerico(chave, padrao, FloatToStr(padrao), [valido](std::string_view t, double& n) {
            return TryNumeroEmQualquerSeparador(t, n) && (!valido || valido(n));
        });
    }

    // As chaves que faltam, numa gravação só; a falha vira aviso e a leitura segue.
    void CompletarArquivo() {
        if (fFaltam.empty())
            return;
        try {
            fIni.Aplicar(fFaltam);
        } catch (const EIniFileError& e) {
            fAvisos.push_back(std::string(e.what()) +
                              " (as chaves que faltam não foram acrescentadas; a leitura segue "
                              "com os padrões)");
        }
    }

private:
    // Um número vazio é como um que falta: recebe o padrão no arquivo.
    template <typename T, typename Ler>
    T Numerico(const std::string& chave, T padrao, const std::string& textoDoPadrao, Ler ler) {
        const auto v = fIni.LerGuardado(Secao, chave);
        if (!v || v->empty()) {
            Faltou(chave, textoDoPadrao, TQuandoGravar::SeFaltarOuVazia);
            return padrao;
        }
        T n{};
        if (!ler(*v, n)) {
            Ilegivel(chave, *v, textoDoPadrao);
            return padrao;
        }
        return n;
    }
    void Faltou(const std::string& chave, const std::string& padrao, TQuandoGravar quando) {
        fFaltam.push_back({Secao, chave, padrao, quando});
    }

    TIniFile& fIni;
    std::vector<std::string>& fAvisos;
    std::vector<TAlteracaoIni> fFaltam;
};

} // namespace

std::vector<std::string> TCfgBalanca::Carregar() {
    std::vector<std::string> avisos;
    TIniFile ini(ArquivoDeConfiguracao());
    TLeituraDaSecao secao(ini, avisos);
    modelo = secao.Texto(ChModelo, "TOLEDO");
    porta = secao.Texto(ChPorta, "COM1");
    const TParametrosDeLinha padrao;
    linha.bps = secao.Inteiro(ChBPS, padrao.bps);
    linha.bits = secao.Inteiro(ChBits, padrao.bits);
    linha.paridade = StrToParidade(secao.Texto(ChParidade, ""));
    // Só 1, 1,5 e 2 são stop bits: outro número (3, 0) é um valor que não se lê,
    // e não 1,5 calado.
    linha.stop = StopDoNumero(secao.Numero(ChStopBits, StopComoNumero(padrao.stop),
                                           [](double n) { return n == 1 || n == 1.5 || n == 2; }));
    pausa.reset();
    if (const auto p = secao.SeHouver(ChPausa)) {
        if (SameText(Trim(*p), "FIXA"))
            pausa = TPausaDoPedido::Fixa;
        else if (SameText(Trim(*p), "ADAPTATIVA"))
            pausa = TPausaDoPedido::Adaptativa;
        else
            secao.Ilegivel(ChPausa, *p, "");
    }
    secao.CompletarArquivo();
    guardados = {ini.LerGuardado(Secao, ChModelo),   ini.LerGuardado(Secao, ChPorta),
                 ini.LerGuardado(Secao, ChBPS),      ini.LerGuardado(Secao, ChBits),
                 ini.LerGuardado(Secao, ChParidade), ini.LerGuardado(Secao, ChStopBits)};
    return avisos;
}

void TCfgBalanca::Gravar(const TTextosDaBalanca& comoEstao) const {
    TIniFile ini(ArquivoDeConfiguracao());
    // As seis numa gravação só: nunca meia configuração no disco.
    ini.Aplicar({{Secao, ChModelo, comoEstao.modelo.value_or(modelo)},
                 {Secao, ChPorta, comoEstao.porta.value_or(porta)},
                 {Secao, ChBPS, comoEstao.bps.value_or(IntToStr(linha.bps))},
                 {Secao, ChBits, comoEstao.bits.value_or(IntToStr(linha.bits))},
                 {Secao, ChParidade, comoEstao.paridade.value_or(ParidadeToStr(linha.paridade))},
                 {Secao, ChStopBits,
                  comoEstao.stop.value_or(
                      TextoDoNumero(ini, Secao, ChStopBits, StopComoNumero(linha.stop)))}});
}

std::string TCfgBalanca::ParidadeToStr(TZelqSerialParity p) {
    return NomeDaParidade(p);
}

// Uma palavra desconhecida lê Nenhum, sem aviso.
TZelqSerialParity TCfgBalanca::StrToParidade(const std::string& texto) {
    return ParidadeDoNome(texto).value_or(TZelqSerialParity::pNone);
}

TConfiguracaoDaBalanca TCfgBalanca::Configuracao(TPausaDoPedido pausaPadrao) const {
    return {ModeloDoArquivo(modelo), porta, linha, pausa.value_or(pausaPadrao)};
}

} // namespace zelq
