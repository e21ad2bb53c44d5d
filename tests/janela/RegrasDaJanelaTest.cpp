// As regras da janela principal sem janela nenhuma: uma vista falsa grava o que
// seria desenhado, e uma interface de teste faz o papel da balança.
#include "janela/RegrasDaJanela.h"

#include "janela/RegistroDeTrafego.h"
#include "protocol/LacoDeLeitura.h"
#include "tests/support/Ambiente.h"
#include "tests/support/BalancaDupla.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct TVistaFalsa : IVistaPrincipal {
    std::string InterfaceEscolhida() const override { return escolhida; }
    void MostrarPeso(const std::string& texto) override { visor = texto; }
    void MostrarBarra(const std::string& texto) override { barras.push_back(texto); }
    void LigarVisor(bool ligado) override { visorLigado = ligado; }

    std::string escolhida = "Dupla";
    std::string visor;
    std::vector<std::string> barras;
    bool visorLigado = false;
};

struct Regras : ::testing::Test {
    Regras() { TRegistroInterfaces::Instancia().RegistrarClasse<TBalancaDupla>(); }
    TBalancaDupla* Dupla() { return static_cast<TBalancaDupla*>(regras.Seletor()->Balanca()); }

    TAmbiente amb{','};
    TVistaFalsa vista;
    TRegrasDaJanela regras{vista};
};

} // namespace

TEST_F(Regras, AntesDoDefinirCadaBotaoAvisaENaoCriaNada) {
    for (auto botao : {&TRegrasDaJanela::AbrirConfiguracao, &TRegrasDaJanela::Ativar,
                       &TRegrasDaJanela::ObterPeso, &TRegrasDaJanela::Desativar}) {
        amb.Caixas.Limpar();
        (regras.*botao)();
        EXPECT_EQ(amb.Caixas.Textos(),
                  std::vector<std::string>{"Interface com balanca não definida"});
        EXPECT_EQ(regras.Seletor(), nullptr);
    }
    EXPECT_FALSE(vista.visorLigado);
    regras.TiqueDoVisor(); // sem interface o visor fica como está, sem aviso
    EXPECT_EQ(vista.visor, "");
    EXPECT_EQ(regras.TextoDaBarra(), "Interface não definida");
}

TEST_F(Regras, DefinirPedeONomeEAvisaOSucesso) {
    vista.escolhida = "  ";
    regras.Definir();
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"Informe a interface com a balança!"});
    amb.Caixas.Limpar();
    vista.escolhida = "Dupla";
    regras.Definir();
    EXPECT_EQ(amb.Caixas.Textos(),
              std::vector<std::string>{"Interface com balança definida com sucesso!\n"
                                       "Verifique se as configurações estão corretas."});
    EXPECT_EQ(regras.TextoDaBarra(), "Leitura desativada");
}

// Ativar liga o visor; cada tique mostra o peso no formato "00.000" com o
// separador do usuário e a barra muda só quando o texto muda; "Obter Peso" mostra
// o peso; desativar e fechar desligam o visor.
TEST_F(Regras, LeituraNoVisorNaBarraENaCaixa) {
    regras.Definir();
    Dupla()->PesoRoteiro = 1250; // a última casa: 1,250 kg
    amb.Caixas.Limpar();
    regras.Ativar();
    EXPECT_TRUE(vista.visorLigado);
    ASSERT_TRUE(EsperarAte([&] {
        regras.TiqueDoVisor();
        return vista.visor == "01,250";
    }));
    EXPECT_EQ(vista.barras.back(), "Peso Estável.");
    const size_t barras = vista.barras.size();
    regras.TiqueDoVisor();
    EXPECT_EQ(vista.barras.size(), barras);
    regras.ObterPeso();
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"1,25"});
    regras.Desativar();
    EXPECT_FALSE(vista.visorLigado);
    regras.AtualizarBarra();
    EXPECT_EQ(vista.barras.back(), "Leitura desativada");
    // Outra interface definida: o peso da anterior sai do visor.
    regras.Definir();
    EXPECT_EQ(vista.visor, TextoInicialDoVisor);
    regras.Ativar();
    regras.Fechar();
    EXPECT_FALSE(vista.visorLigado);
    EXPECT_EQ(regras.Seletor(), nullptr);
    EXPECT_EQ(regras.TextoDaBarra(), "Interface não definida");
}

namespace {

struct TOuvinteNulo : IOuvinteDeTrafego {
    void Trafego(const TPedacoDeTrafego&) noexcept override {}
};

} // namespace

// A janela do tráfego aberta acompanha o que é lido: o mesmo laço com outra linha
// (Desativar, ZELQ.INI trocado, Ativar) também vira uma linha do registro.
TEST_F(Regras, TrafegoAcompanhaATrocaDaLinha) {
    TPty pty;
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    const auto ini = [&](const char* bps) {
        amb.GravarIni("[BALANCA]\nMODELO=Toledo\nPORTA=" + pty.Nome() + "\nBPS=" + bps +
                      "\nBITS=8\nPARIDADE=Nenhum\nSTOP_BITS=1\n");
    };
    ini("9600");
    vista.escolhida = "Serial";
    regras.Definir();
    regras.Ativar();
    TOuvinteNulo ouvinte;
    TRegistroDeTrafego registro;
    auto fatos = regras.AcompanharTrafego(&ouvinte, true);
    ASSERT_TRUE(fatos);
    EXPECT_EQ(fatos->linha, "9600 8N1");
    EXPECT_EQ(registro.Comecar(*fatos), "");
    const auto mesma = regras.AcompanharTrafego(&ouvinte, true);
    ASSERT_TRUE(mesma);
    EXPECT_EQ(registro.Comecar(*mesma), "");
    regras.Desativar();
    ini("4800");
    regras.Ativar();
    fatos = regras.AcompanharTrafego(&ouvinte, true);
    ASSERT_TRUE(fatos);
    EXPECT_EQ(fatos->linha, "4800 8N1");
    EXPECT_NE(registro.Comecar(*fatos).find(" modelo=Toledo linha=4800 8N1\n"), std::string::npos);
    // Escondida, a janela não ouve nada.
    EXPECT_FALSE(regras.AcompanharTrafego(&ouvinte, false));
    ASSERT_NE(regras.Laco(), nullptr);
    EXPECT_EQ(regras.Laco()->Ouvinte(), nullptr);
    regras.Fechar();
}
