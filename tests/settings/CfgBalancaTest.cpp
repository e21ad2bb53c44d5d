/*
 * Checks how the scale settings travel between ZELQ.INI and TCfgBalanca, in the bytes of the file
 * as well as in the fields. A test that touches the file builds TAmbiente first, because that
 * object points the ini path at a temporary folder and sets the decimal separator. It then seeds
 * raw text with GravarIni or starts with no file, calls Carregar or Gravar, and compares the
 * result. Carregar counts as a writer too: it adds missing keys and returns warnings, while
 * non-empty text it can't read must survive in the file.
 */
#include "platform/Erros.h"
#include "platform/Sistema.h"
#include "protocol/ZelqBAL.h"
#include "settings/OpcoesDaBalanca.h"
#include "settings/uCfgBalanca.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Key order and the empty PARIDADE both count, since this text is compared with the whole file.
const std::string Padrao =
    "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\nBPS=9600\nBITS=8\nPARIDADE=\nSTOP_BITS=1\n";

// Um arquivo novo sai com o fim de linha do sistema (CRLF no Windows).
std::string Novo(const std::string& texto) {
    std::string saida;
    // Both branches have to be std::string for the conditional to have one type. Where the system
    // uses CRLF, each line feed turns into two characters and the rest is copied as it is.
    for (char c : texto)
        saida += c == '\n' ? std::string(FimDeLinhaDoSistema()) : std::string(1, c);
    return saida;
}

} // namespace

TEST(CfgBalanca, SemArquivoCriaComOsPadroesNaOrdem) {
    // The created file must not depend on the decimal separator: both rounds expect the same text.
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        TCfgBalanca cfg;
        cfg.Carregar();
        EXPECT_EQ(cfg.modelo, "TOLEDO");
        EXPECT_EQ(cfg.porta, "COM1");
        EXPECT_EQ(cfg.linha.bps, 9600);
        EXPECT_EQ(cfg.linha.bits, 8);
        EXPECT_EQ(cfg.linha.paridade, TZelqSerialParity::pNone);
        EXPECT_EQ(cfg.linha.stop, TZelqSerialStop::s1);
        EXPECT_EQ(amb.LerIni(), Novo(Padrao));
    }
}

TEST(CfgBalanca, ValoresGuardadosEOQueVoltaAoArquivo) {
    // One key goes into the file as guardado, under the separator sep; regravado is the text
    // expected there after Carregar. Empty values differ by key: an empty BITS is filled in with
    // 8, while an empty MODELO is a valid value and stays empty. For BPS, 0x2580 is 2*4096 + 5*256
    // + 8*16 = 9600.
    struct Caso {
        const char* chave;
        const char* guardado;
        char sep;
        const char* regravado;
        std::function<void(const TCfgBalanca&)> confere;
    } casos[] = {
        {"PARIDADE", "  odd ", ',', "  odd ", // o texto do valor já é "odd": a linha fica
         [](auto& c) { EXPECT_EQ(c.linha.paridade, TZelqSerialParity::pOdd); }},
        {"PARIDADE", "Nenhum", ',', "Nenhum",
         [](auto& c) { EXPECT_EQ(c.linha.paridade, TZelqSerialParity::pNone); }},
        {"PARIDADE", "even", '.', "even",
         [](auto& c) { EXPECT_EQ(c.linha.paridade, TZelqSerialParity::pEven); }},
        {"STOP_BITS", "1,5", ',', "1,5",
         [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1eMeio); }},
        // Vírgula ou ponto em qualquer locale, e o texto que já lê certo fica como está.
        {"STOP_BITS", "1.5", ',', "1.5",
         [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1eMeio); }},
        {"STOP_BITS", "1,5", '.', "1,5",
         [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1eMeio); }},
        {"STOP_BITS", "1.5.0", ',', "1.5.0", // não se lê: fica, e vale o padrão
         [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1); }},
        {"STOP_BITS", "1.5", '.', "1.5",
         [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1eMeio); }},
        // Só 1, 1,5 e 2 são stop bits: outro número não se lê (fica, e vale o padrão).
        {"STOP_BITS", "0", ',', "0", [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1); }},
        {"STOP_BITS", "3", '.', "3", [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s1); }},
        {"STOP_BITS", "2", ',', "2", [](auto& c) { EXPECT_EQ(c.linha.stop, TZelqSerialStop::s2); }},
        {"BPS", "4800", ',', "4800", [](auto& c) { EXPECT_EQ(c.linha.bps, 4800); }},
        {"BPS", "0x2580", ',', "0x2580", [](auto& c) { EXPECT_EQ(c.linha.bps, 9600); }},
        {"BPS", "abc", '.', "abc", [](auto& c) { EXPECT_EQ(c.linha.bps, 9600); }},
        {"BITS", "", ',', "8", [](auto& c) { EXPECT_EQ(c.linha.bits, 8); }},
        {"MODELO", "", ',', "", [](auto& c) { EXPECT_EQ(c.modelo, ""); }},
        {"MODELO", "toledo", ',', "toledo", [](auto& c) { EXPECT_EQ(c.modelo, "toledo"); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.chave) + "=" + c.guardado + " sep " + c.sep);
        TAmbiente amb(c.sep);
        amb.GravarIni(std::string("[BALANCA]\n") + c.chave + "=" + c.guardado + "\n");
        TCfgBalanca cfg;
        cfg.Carregar();
        c.confere(cfg);
        // The closing newline makes the match exact: without it, an expected BPS=4800 would also
        // be found in BPS=48000.
        EXPECT_NE(amb.LerIni().find(std::string(c.chave) + "=" + c.regravado + "\n"),
                  std::string::npos)
            << amb.LerIni();
    }
}

TEST(CfgBalanca, GravarEscreveOQueODialogoMostra) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        // The pause is nullopt, so no PAUSA line may show up in the whole-file comparison below.
        TCfgBalanca cfg{
            "Toledo",     "COM1", 9600, 8, TZelqSerialParity::pNone, TZelqSerialStop::s1,
            std::nullopt, {}};
        cfg.Gravar();
        // No parity is saved as the word Nenhum, unlike the empty text Carregar puts in a new
        // file.
        EXPECT_EQ(amb.LerIni(), Novo("[BALANCA]\nMODELO=Toledo\nPORTA=COM1\nBPS=9600\nBITS=8\n"
                                     "PARIDADE=Nenhum\nSTOP_BITS=1\n"));
        // This second save runs over an existing file, and a fresh object reads it back, so the
        // values checked really went through the disk.
        cfg.linha.stop = TZelqSerialStop::s1eMeio;
        cfg.linha.paridade = TZelqSerialParity::pSpace;
        cfg.Gravar();
        TCfgBalanca lido;
        lido.Carregar();
        EXPECT_EQ(lido.linha.stop, TZelqSerialStop::s1eMeio);
        EXPECT_EQ(lido.linha.paridade, TZelqSerialParity::pSpace);
        // Written with the separator in force: 1,5 in the first round and 1.5 in the second.
        EXPECT_NE(amb.LerIni().find(std::string("STOP_BITS=1") + sep + "5"), std::string::npos);
    }
}

TEST(CfgBalanca, GravarNaoTrocaUmEMeioQueJaLeCerto) {
    for (const char* guardado : {"1.5", "1,5"}) {
        TAmbiente amb(',');
        amb.GravarIni(std::string("[BALANCA]\nSTOP_BITS=") + guardado + "\n");
        TCfgBalanca cfg;
        cfg.Carregar();
        // Nothing changed since the load, so 1.5 must survive although the separator in force is a
        // comma; a save that formatted the value anew would turn it into 1,5.
        cfg.Gravar();
        EXPECT_NE(amb.LerIni().find(std::string("STOP_BITS=") + guardado + "\n"), std::string::npos)
            << amb.LerIni();
        // The stored text gives way once it no longer reads as the value held.
        cfg.linha.stop = TZelqSerialStop::s2;
        cfg.Gravar();
        EXPECT_NE(amb.LerIni().find("STOP_BITS=2\n"), std::string::npos);
    }
}

TEST(CfgBalanca, ArquivoCompletoSomenteLeituraNaoAtrapalha) {
    TAmbiente amb;
    amb.GravarIni(Padrao);
    // The file already has its six keys, so Carregar has nothing to add and must not complain that
    // it can't write.
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    TCfgBalanca cfg;
    cfg.Carregar();
    EXPECT_EQ(cfg.modelo, "TOLEDO");
    // GravarIni writes the bytes as given, so the comparison is with Padrao itself and not with
    // Novo(Padrao).
    EXPECT_EQ(amb.LerIni(), Padrao);
}

// Completar o arquivo é de boa vontade: sem poder gravar, a leitura segue com o
// que leu e os padrões, e o aviso diz o arquivo e o motivo.
TEST(CfgBalanca, ArquivoQueNaoAceitaAsChavesQueFaltamAindaLe) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=URANO\n");
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    TCfgBalanca cfg;
    const auto avisos = cfg.Carregar();
    EXPECT_EQ(cfg.modelo, "URANO");
    EXPECT_EQ(cfg.porta, "COM1");
    EXPECT_EQ(cfg.linha.bps, 9600);
    // Comparing the whole vector also demands exactly one warning, although several keys are
    // missing.
    EXPECT_EQ(avisos, std::vector<std::string>{
                          "Unable to write to " + amb.ArquivoIni() +
                          ": Permission denied (as chaves que faltam não foram acrescentadas; "
                          "a leitura segue com os padrões)"});
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=URANO\n");
    // Uma gravação explícita continua sendo erro.
    EXPECT_THROW(cfg.Gravar(), EIniFileError);
    // The failed save must not have truncated or partly written the file.
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=URANO\n");
}

// Um valor guardado que não se lê fica byte a byte no arquivo; a leitura usa o
// padrão e diz uma vez o arquivo, a chave, o texto achado e o padrão usado. As
// chaves que faltam ainda entram.
TEST(CfgBalanca, ValorQueNaoSeLeFicaIntactoEOAvisoDizOQueFoiUsado) {
    // 3 + 3000 = 3003 bytes, the size the warning reports; the warning quotes just the first 60,
    // which are COM and 57 nines.
    const std::string longo = "COM" + std::string(3000, '9');
    struct Caso {
        std::string linha; // como está no arquivo
        std::string aviso; // o trecho "CHAVE=\"texto\" ... usa X"
    } casos[] = {
        {"BPS=19200 ; balança nova", "BPS=\"19200 ; balança nova\" não se lê como valor; esta "
                                     "execução usa 9600 e o arquivo fica como está."},
        {"BITS=oito", "BITS=\"oito\" não se lê como valor; esta execução usa 8"},
        {"BPS=99999999999", "BPS=\"99999999999\" não se lê como valor; esta execução usa 9600"},
        {"STOP_BITS=um", "STOP_BITS=\"um\" não se lê como valor; esta execução usa 1"},
        {"STOP_BITS=3", "STOP_BITS=\"3\" não se lê como valor; esta execução usa 1"},
        {"PORTA=" + longo, "PORTA=\"" + longo.substr(0, 60) +
                               "… (3003 bytes)\" não se lê como valor; esta execução usa COM1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha.substr(0, 40));
        TAmbiente amb(',');
        // CRLF e uma nota antes: nenhum byte do que já está muda.
        const std::string antes = "; balança do caixa 3\r\n[BALANCA]\r\n" + c.linha + "\r\n";
        amb.GravarIni(antes);
        TCfgBalanca cfg;
        const auto avisos = cfg.Carregar();
        ASSERT_EQ(avisos.size(), 1u);
        // rfind from position 0 matches only at the start, so c.aviso may be just the beginning of
        // the message.
        EXPECT_EQ(avisos[0].rfind(amb.ArquivoIni() + ": " + c.aviso, 0), 0u) << avisos[0];
        // Each row spoils one key and leaves the others out, so these four fields hold their
        // defaults in every row.
        EXPECT_EQ(cfg.linha.bps, 9600);
        EXPECT_EQ(cfg.linha.bits, 8);
        EXPECT_EQ(cfg.porta, "COM1");
        EXPECT_EQ(cfg.linha.stop, TZelqSerialStop::s1);
        const std::string depois = amb.LerIni();
        // The old content must be a prefix of the new one: missing keys may come only after it,
        // with the CRLF the file already uses.
        EXPECT_EQ(depois.rfind(antes, 0), 0u) << depois.substr(0, 200);
        EXPECT_NE(depois.find("MODELO=TOLEDO\r\n"), std::string::npos);
        // Uma segunda leitura não grava nada e diz o mesmo, sem repetir.
        TCfgBalanca outra;
        // The unreadable value is still there, so the same warning comes back; no key is missing
        // any more, so the bytes stay.
        EXPECT_EQ(outra.Carregar(), avisos);
        EXPECT_EQ(amb.LerIni(), depois);
    }
}

TEST(CfgBalanca, PalavrasDaParidadeECapitalizar) {
    EXPECT_EQ(TCfgBalanca::ParidadeToStr(TZelqSerialParity::pMark), "Mark");
    EXPECT_EQ(TCfgBalanca::StrToParidade("\tSPACE\r"), TZelqSerialParity::pSpace);
    // A word that isn't a known parity gives pNone.
    EXPECT_EQ(TCfgBalanca::StrToParidade("ímpar"), TZelqSerialParity::pNone);
    // The first letter goes up and the others go down; digits pass through unchanged.
    EXPECT_EQ(Capitalizar("TOLEDO"), "Toledo");
    EXPECT_EQ(Capitalizar("eVEN"), "Even");
    EXPECT_EQ(Capitalizar("TOLEDO2180"), "Toledo2180");
    EXPECT_EQ(Capitalizar(""), "");
}

TEST(CfgBalanca, PausaSoQuandoEstaNoArquivoEOPadraoDeCadaFrente) {
    const std::string Seis =
        "MODELO=TOLEDO\nPORTA=COM1\nBPS=9600\nBITS=8\nPARIDADE=Nenhum\nSTOP_BITS=1\n";
    // The last three fields are the pause each front end ends up with. Without a usable PAUSA the
    // window falls back to Fixa and the terminal to Adaptativa; pausaFixa in the terminal options
    // wins over the file in every row.
    struct Caso {
        const char* guardado; // nullptr: sem a chave
        std::optional<TPausaDoPedido> lida;
        bool aviso;
        TPausaDoPedido janela, terminal, terminalComPausaFixa;
    };
    using P = TPausaDoPedido;
    const std::vector<Caso> casos = {
        {nullptr, std::nullopt, false, P::Fixa, P::Adaptativa, P::Fixa},
        {"ADAPTATIVA", P::Adaptativa, false, P::Adaptativa, P::Adaptativa, P::Fixa},
        {" adaptativa ", P::Adaptativa, false, P::Adaptativa, P::Adaptativa, P::Fixa},
        {"Fixa", P::Fixa, false, P::Fixa, P::Fixa, P::Fixa},
        {"rapida", std::nullopt, true, P::Fixa, P::Adaptativa, P::Fixa},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.guardado ? c.guardado : "sem PAUSA");
        TAmbiente amb(',');
        const std::string antes =
            "[BALANCA]\n" + Seis + (c.guardado ? std::string("PAUSA=") + c.guardado + "\n" : "");
        // The six other keys are present, so Carregar has no reason to write and the bytes can be
        // compared at the end.
        amb.GravarIni(antes);
        TCfgBalanca cfg;
        const auto avisos = cfg.Carregar();
        EXPECT_EQ(cfg.pausa, c.lida);
        ASSERT_EQ(avisos.size(), c.aviso ? 1u : 0u);
        if (c.aviso) {
            EXPECT_NE(avisos[0].find("PAUSA=\"rapida\""), std::string::npos) << avisos[0];
        }

        EXPECT_EQ(cfg.Configuracao().pausa, c.janela);
        std::vector<std::string> avisosDoTerminal;
        // No cfg is passed here, so the file's PAUSA can reach this call only through the
        // environment that amb set up.
        EXPECT_EQ(ConfiguracaoDasOpcoes({}, avisosDoTerminal).pausa, c.terminal);
        TOpcoesDaBalanca fixa;
        fixa.pausaFixa = true;
        EXPECT_EQ(ConfiguracaoDasOpcoes(fixa, avisosDoTerminal).pausa, c.terminalComPausaFixa);
        // Nem a leitura nem a gravação do diálogo acrescentam ou tiram a chave.
        cfg.Gravar();
        EXPECT_EQ(amb.LerIni(), antes);
    }
}
