/*
 * Checks how the scale selector picks, swaps and drops the interface behind it, and what callers
 * get when there is none. A short name goes to the selector, which looks up a class in the shared
 * registry, creates the instance and forwards each later request to it. Message boxes are captured
 * by the test environment, so the tests compare exact texts, icons and counts. With no interface,
 * requests warn and return neutral values; with one that was created but not prepared, operations
 * throw instead.
 */
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/Mensagens.h"
#include "scale/uBalancaPcScale.h"
#include "scale/uBalancaSerial.h"
#include "scale/uBalancaZELQ.h"
#include "tests/support/Ambiente.h"
#include "tests/support/BalancaDupla.h"

#include <gtest/gtest.h>

using namespace zelq;
using namespace zelq::teste;

namespace {

const std::string AvisoSemInterface = "Interface com balança não definida.";

struct Seletor : ::testing::Test {
    Seletor() {
        TRegistroInterfaces::Instancia().RegistrarClasse<TBalancaDupla>();
        // A biblioteca nunca está numa pasta vazia: PcScale fica sem biblioteca.
        DefinirPastaDoPrograma(amb.Pasta());
    }
    ~Seletor() override { DefinirPastaDoPrograma(""); }
    TAmbiente amb;
    // Declared after amb so that it is destroyed first: an error while dropping the interface
    // still finds the environment that captures its message.
    TBalancaZELQ sel;
};

} // namespace

TEST_F(Seletor, SemInterfaceCadaPedidoAvisaUmaVezEDaARespostaNeutra) {
    EXPECT_FALSE(sel.AtivarLeitura());
    EXPECT_EQ(sel.Peso(), 0);
    EXPECT_EQ(sel.Status(), "");
    EXPECT_EQ(sel.Modelo(), "");
    EXPECT_EQ(sel.Porta(), 0);
    EXPECT_EQ(sel.BPS(), 0);
    EXPECT_FALSE(sel.Ativo());
    EXPECT_EQ(sel.CasasDecimais(), 0);
    sel.SetCasasDecimais(2);
    sel.DesativarLeitura();
    sel.ResetPesagem();
    sel.CarregarConfiguracoes();
    sel.AbrirConfiguracoes();
    // One box for each of the 13 calls above, getters and setters alike.
    ASSERT_EQ(amb.Caixas.Mensagens.size(), 13u);
    for (const auto& m : amb.Caixas.Mensagens) {
        EXPECT_EQ(m.Texto, AvisoSemInterface);
        EXPECT_EQ(m.Titulo, "Atenção!");
        EXPECT_EQ(m.Icone, TIconeMensagem::Aviso);
    }
}

TEST_F(Seletor, NomeVazioViraPcScaleENomeSemCaixaAchaAClasse) {
    EXPECT_TRUE(sel.DefinirInterfaceBalanca(""));
    EXPECT_EQ(sel.TipoInterface(), "TBalancaPcScale");
    EXPECT_STREQ(sel.Balanca()->ClassName(), "TBalancaPcScale");
    EXPECT_TRUE(sel.DefinirInterfaceBalanca("serial"));
    // The typed suffix is kept as given after the "TBalanca" prefix; only the registry lookup
    // ignores case, so ClassName() shows the registered spelling.
    EXPECT_EQ(sel.TipoInterface(), "TBalancaserial");
    EXPECT_STREQ(sel.Balanca()->ClassName(), "TBalancaSerial");
    EXPECT_EQ(sel.Balanca()->CasasDecimais(), 3); // Inicializar rodou
}

TEST_F(Seletor, NomeComBrancoNaoAchaEDerrubaAAnterior) {
    ASSERT_TRUE(sel.DefinirInterfaceBalanca("Dupla"));
    EXPECT_FALSE(sel.DefinirInterfaceBalanca(" Dupla"));
    EXPECT_EQ(sel.Balanca(), nullptr);
    // The blank is not trimmed, and the name that failed stays recorded even though no instance
    // exists.
    EXPECT_EQ(sel.TipoInterface(), "TBalanca Dupla");
    amb.Caixas.Limpar();
    EXPECT_FALSE(sel.AtivarLeitura());
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{AvisoSemInterface});
}

TEST_F(Seletor, RedefinirAMesmaDestroiALeituraECriaOutra) {
    ASSERT_TRUE(sel.DefinirInterfaceBalanca("Dupla"));
    auto* primeira = static_cast<TBalancaDupla*>(sel.Balanca());
    bool desativou = false;
    // Runs while the second definition destroys this instance, so primeira must not be used after
    // that call.
    primeira->AoDesativar = [&] { desativou = true; };
    ASSERT_TRUE(sel.AtivarLeitura());
    ASSERT_TRUE(sel.DefinirInterfaceBalanca("Dupla"));
    EXPECT_TRUE(desativou);
    EXPECT_FALSE(sel.Balanca()->Ativo());
}

TEST_F(Seletor, CasasDecimaisValemNoProximoTique) {
    ASSERT_TRUE(sel.DefinirInterfaceBalanca("Dupla"));
    auto* d = static_cast<TBalancaDupla*>(sel.Balanca());
    d->PesoRoteiro = 1234;
    sel.SetCasasDecimais(2);
    // The new value reads back at once, but the weight follows only with a tick: 1234 with 2
    // places gives 12.34.
    EXPECT_EQ(sel.CasasDecimais(), 2);
    sel.AtivarLeitura();
    ASSERT_TRUE(EsperarAte([&] { return d->Tiques > 0; }));
    EXPECT_DOUBLE_EQ(sel.Peso(), 12.34);
}

TEST_F(Seletor, SegundoSeletorNaoMudaORegistro) {
    // Counted with the fixture's selector already alive, so only building the second one could
    // change it.
    const size_t antes = TRegistroInterfaces::Instancia().Quantidade();
    TBalancaZELQ outro;
    EXPECT_EQ(TRegistroInterfaces::Instancia().Quantidade(), antes);
    EXPECT_NE(TRegistroInterfaces::Instancia().ObterClasse("tbalancapcscale"), nullptr);
}

TEST_F(Seletor, ErroAoDestruirVaiAoRelatorioEAInterfaceSaiAssimMesmo) {
    ASSERT_TRUE(sel.DefinirInterfaceBalanca("Dupla"));
    // Reading was never started here, yet destroying the instance still runs this callback.
    static_cast<TBalancaDupla*>(sel.Balanca())->AoDesativar = [] {
        throw EZelqErro("a balança não desligou");
    };
    amb.Caixas.Limpar();
    // The class exists, but the error stops the exchange after the old instance is gone and before
    // a new one is made, hence false and a null Balanca().
    EXPECT_FALSE(sel.DefinirInterfaceBalanca("Dupla"));
    EXPECT_EQ(sel.Balanca(), nullptr);
    EXPECT_EQ(sel.TipoInterface(), "TBalancaDupla");
    ASSERT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"a balança não desligou"});
    EXPECT_EQ(amb.Caixas.Mensagens[0].Icone, TIconeMensagem::Erro);
    EXPECT_EQ(amb.Caixas.Mensagens[0].Titulo, "BalancasZELQ");
    // O seletor que morre com uma interface assim também não derruba o programa.
    {
        // The inner block makes the destructor run before the check below; an exception leaving it
        // would end the program.
        TBalancaZELQ outro;
        ASSERT_TRUE(outro.DefinirInterfaceBalanca("Dupla"));
        static_cast<TBalancaDupla*>(outro.Balanca())->AoDesativar = [] {
            throw EZelqErro("de novo");
        };
    }
    EXPECT_EQ(amb.Caixas.Textos().back(), "de novo");
}

TEST_F(Seletor, InterfaceNaoPreparadaDaUmErroClaroEmCadaOperacao) {
    for (const char* classe : {"TBalancaSerial", "TBalancaPcScale", "TBalancaDupla"}) {
        SCOPED_TRACE(classe);
        // Takes the full class name and creates the instance without preparing it, unlike
        // DefinirInterfaceBalanca, which takes the suffix and also initializes.
        sel.SetTipoInterface(classe); // a anterior sai (PcScale sem biblioteca avisa)
        ASSERT_NE(sel.Balanca(), nullptr);
        amb.Caixas.Limpar();
        const std::string erro = "Interface com balança não inicializada: use \"Definir\" antes.";
        EXPECT_EQ(MensagemDoErro([&] { sel.AtivarLeitura(); }), erro);
        EXPECT_EQ(MensagemDoErro([&] { sel.DesativarLeitura(); }), erro);
        EXPECT_EQ(MensagemDoErro([&] { sel.ResetPesagem(); }), erro);
        EXPECT_EQ(MensagemDoErro([&] { sel.CarregarConfiguracoes(); }), erro);
        EXPECT_EQ(MensagemDoErro([&] { sel.AbrirConfiguracoes(); }), erro);
        // Ativo() is the exception: it answers false without throwing.
        EXPECT_FALSE(sel.Ativo());
        EXPECT_TRUE(amb.Caixas.Mensagens.empty());
    }
}
