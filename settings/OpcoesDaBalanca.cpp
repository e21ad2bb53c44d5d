/*
 * Turns command-line arguments into optional overrides and lays them over the scale settings
 * loaded from the INI file. The caller passes each argument to LerOpcaoDaBalanca, which fills one
 * TOpcoesDaBalanca, and then calls ConfiguracaoDasOpcoes once to merge. A field left unset means
 * the file's value stands. Bad values throw TErroDeUso, so they stop the program's setup instead
 * of falling back to a default as the file reader does.
 */
#include "settings/OpcoesDaBalanca.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"
#include "settings/uCfgBalanca.h"

#include <algorithm>

namespace zelq {

const std::string UsoDasOpcoesDaBalanca =
    "  --modelo NOME      Filizola, Toledo, Toledo2180 (ou \"Toledo 2180\"), Urano ou LucasTec\n"
    "  --porta NOME       " +
    std::string(ExemplosDePorta()) +
    "\n"
    "  --bps N            bits por segundo (50 a 4000000)\n"
    "  --bits N           bits de dados (5 a 8)\n"
    "  --paridade NOME    Nenhum, Odd, Even, Mark ou Space\n"
    "  --stop N           1, 1,5, 1.5 ou 2\n"
    "  --timeout MS       tempo de recepção de cada leitura, 1 ou mais (padrão 1000)\n"
    "  --pausa-fixa       espera sempre os 200 ms depois do pedido, em vez de acabar\n"
    "                     quando a resposta está completa (Toledo e Filizola)\n"
    "  --ini ARQUIVO      a configuração deste arquivo no lugar do ZELQ.INI do usuário\n"
    "                     (o da máquina, para um serviço)\n";

namespace {

std::string ModeloDaOpcao(const std::string& valor) {
    // Returns the name as the file spells it, because the result replaces cfg.modelo and is later
    // converted by ModeloDoArquivo like any stored text.
    if (const auto m = ModeloPeloNome(valor))
        return NomeNoArquivo(*m);
    throw TErroDeUso{"modelo desconhecido: \"" + valor + "\" (use " + ListaDeModelos() + ")"};
}

// Vazio é "Nenhum", como no ZELQ.INI.
TZelqSerialParity ParidadeDaOpcao(const std::string& valor) {
    // Stricter than TCfgBalanca::StrToParidade, which reads an unknown word as no parity.
    if (const auto p = ParidadeDoNome(valor))
        return *p;
    throw TErroDeUso{"paridade desconhecida: \"" + valor + "\" (use " + NomesDasParidades + ")"};
}

// O que o dispositivo recusaria é erro de uso já na linha de comando.
int32_t InteiroNaFaixa(const std::string& opcao, const std::string& valor, int32_t minimo,
                       int32_t maximo) {
    // INT32_MIN leaves the lower bound to the test below, so one message can give both ends of the
    // range.
    const int32_t n = InteiroDaOpcao(opcao, valor, INT32_MIN);
    if (n < minimo || n > maximo)
        throw TErroDeUso{"valor inválido para " + opcao + ": " + valor + " (de " +
                         IntToStr(minimo) + " a " + IntToStr(maximo) + ")"};
    return n;
}

} // namespace

bool LerOpcaoDaBalanca(const std::vector<std::string>& args, size_t& i, TOpcoesDaBalanca& o) {
    static const std::vector<std::string> Nomes = {"--modelo", "--porta", "--paridade", "--bps",
                                                   "--bits",   "--stop",  "--timeout",  "--ini"};
    const std::string& a = args[i];
    if (a == "--pausa-fixa") {
        o.pausaFixa = true;
        return true;
    }
    // Must come before the value is taken: an option that belongs to the caller has to leave i
    // untouched.
    if (std::find(Nomes.begin(), Nomes.end(), a) == Nomes.end())
        return false;
    const std::string& v = ValorDaOpcao(args, i);
    // The last branches have no name test: --stop is what remains of Nomes. A name added to that
    // list without its own branch would be parsed as stop bits.
    if (a == "--modelo")
        o.modelo = ModeloDaOpcao(v);
    else if (a == "--porta" && Trim(v).empty())
        throw TErroDeUso{"valor inválido para --porta: \"" + v + "\""};
    else if (a == "--porta")
        o.porta = v;
    else if (a == "--ini" && Trim(v).empty())
        throw TErroDeUso{"valor inválido para --ini: \"" + v + "\""};
    else if (a == "--ini")
        o.ini = v;
    else if (a == "--paridade")
        o.paridade = ParidadeDaOpcao(v);
    else if (a == "--bps")
        o.bps = InteiroNaFaixa(a, v, BpsMinimo, BpsMaximo);
    else if (a == "--bits")
        o.bits = InteiroNaFaixa(a, v, BitsMinimo, BitsMaximo);
    else if (a == "--timeout")
        o.timeout = InteiroDaOpcao(a, v, 1);
    else if (const auto stop = StopDoTexto(v))
        o.stop = *stop;
    else
        throw TErroDeUso{"valor inválido para --stop: " + v};
    return true;
}

TConfiguracaoDaBalanca ConfiguracaoDasOpcoes(const TOpcoesDaBalanca& o,
                                             std::vector<std::string>& avisos) {
    TCfgBalanca cfg;
    // Loading comes first because it assigns every field and would overwrite the options. The
    // overrides stay in this local object and are not saved.
    avisos = cfg.Carregar();
    cfg.modelo = o.modelo.value_or(cfg.modelo);
    cfg.porta = o.porta.value_or(cfg.porta);
    cfg.linha.bps = o.bps.value_or(cfg.linha.bps);
    cfg.linha.bits = o.bits.value_or(cfg.linha.bits);
    cfg.linha.paridade = o.paridade.value_or(cfg.linha.paridade);
    // The check further down sees the merged line: BITS=8 in the file with --stop 1,5 is refused.
    // With neither option given, a bad pair from the file passes through here.
    cfg.linha.stop = o.stop.value_or(cfg.linha.stop);
    // Nos programas de terminal a pausa adaptativa é o padrão; PAUSA no arquivo
    // ainda vale, e --pausa-fixa vale sobre tudo.
    if (o.pausaFixa)
        cfg.pausa = TPausaDoPedido::Fixa;
    // Bits e stop bits dados aqui que, juntos ou com os do arquivo, a linha não
    // tem: erro de uso, como um valor fora da faixa.
    if (o.bits || o.stop)
        if (const std::string problema = cfg.linha.Problema(); !problema.empty())
            throw TErroDeUso{"--bits e --stop: " + cfg.linha.Texto() + " não existe. " + problema};
    // The argument counts only while cfg.pausa is still empty.
    return cfg.Configuracao(TPausaDoPedido::Adaptativa);
}

} // namespace zelq
