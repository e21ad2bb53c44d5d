#include "app/uFrmMain.h"
#include "device/ZelqDevice.h"
#include "platform/Temporizador.h"
#include "scale/uBalancaSerial.h"
#include "scale/uBalancaZELQ.h"
#include "settings/uFrmCfgBalanca.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Dialogo.h"
#include "tests/support/Pty.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct Serial : ::testing::Test {
    Serial() {
        Ini("TOLEDO");
        balanca->Inicializar();
    }
    void Ini(const std::string& modelo, const std::string& extra = "") {
        amb.GravarIni("[BALANCA]\nMODELO=" + modelo + "\nPORTA=" + pty.Nome() + "\n" + extra);
    }
    TBalancaSerial& B() { return static_cast<TBalancaSerial&>(*balanca); }
    TAmbiente amb{','};
    TPty pty;
    TBalancaPtr balanca{new TBalancaSerial()};
};

} // namespace

TEST(SerialSemPorta, NomesDeModelo) {
    struct Caso {
        const char* nome;
        TZelqBALModelo modelo;
    } casos[] = {
        {"FILIZOLA", TZelqBALModelo::balFilizola},
        {" toledo\t", TZelqBALModelo::balToledo},
        {"Toledo2180", TZelqBALModelo::balToledo2180},
        {"urano", TZelqBALModelo::balUrano},
        {"LucasTec", TZelqBALModelo::balLucasTec},
        {"Nenhum", TZelqBALModelo::balNenhum},
        {"", TZelqBALModelo::balNenhum},
        {"Toledo 2180", TZelqBALModelo::balNenhum},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TBalancaSerial::StrToModelo(c.nome), c.modelo) << c.nome;
}

TEST(SerialSemPorta, CodigosDeLeituraViramEstados) {
    struct Caso {
        double leitura;
        TStatusBalanca estado;
        const char* texto;
    } casos[] = {
        {0.35, TStatusBalanca::sbEstavel, "Peso Estável."},
        {0, TStatusBalanca::sbEstavel, "Peso Estável."},
        {-1, TStatusBalanca::sbOscilando, "Peso Oscilando."},
        {-2, TStatusBalanca::sbExtra1, "Peso negativo."},
        {-10, TStatusBalanca::sbSobrecarga, "Sobrecarga de Peso ou Alivio de Plataforma."},
        {-9, TStatusBalanca::sbNone, "Satus da balança indefinido."},
        {-1.25, TStatusBalanca::sbOscilando, "Peso Oscilando."}, // peso negativo lido como texto
        {-3, TStatusBalanca::sbNone, "Satus da balança indefinido."},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(TBalancaSerial::StatusDaLeitura(c.leitura), c.estado) << c.leitura;
        EXPECT_EQ(TBalancaSerial::TextoDoStatus(c.estado), c.texto);
    }
}

TEST_F(Serial, AtivaLeEDesativa) {
    TBalancaFalsa scale(pty, {"\x02"
                              "01250\x03"});
    ASSERT_TRUE(B().AtivarLeitura());
    EXPECT_TRUE(B().ZelqBal()->Ativo());
    EXPECT_TRUE(B().ZelqBal()->MonitorarBalanca());
    ASSERT_TRUE(EsperarAte([&] { return B().Peso() == 1.25; }));
    EXPECT_EQ(B().Status(), "Peso Estável.");
    EXPECT_EQ(B().Modelo(), ""); // a interface serial não preenche modelo, porta e bps
    B().DesativarLeitura();
    EXPECT_FALSE(B().ZelqBal()->Ativo());
    EXPECT_FALSE(B().ZelqBal()->Device()->Serial.InstanceActive());
    EXPECT_EQ(B().Status(), "Inativo");
}

TEST_F(Serial, LeituraQueFalhaDaZeroEONaoDefinidoPara) {
    TBalancaFalsa muda(pty); // nunca responde: -9
    ASSERT_TRUE(B().AtivarLeitura());
    ASSERT_TRUE(EsperarAte([&] { return B().Status() == "Satus da balança indefinido."; }));
    EXPECT_EQ(B().Peso(), 0);
    const int pedidos = muda.Pedidos();
    EsperarAte([] { return false; }, 150);
    EXPECT_EQ(muda.Pedidos(), pedidos); // fora dos estados de pesagem não pergunta mais
}

TEST_F(Serial, OscilandoVoltaMenosUmCorrigido) {
    TBalancaFalsa scale(pty, {"\x02IIIII\x03"});
    ASSERT_TRUE(B().AtivarLeitura());
    ASSERT_TRUE(EsperarAte([&] { return B().Status() == "Peso Oscilando."; }));
    ASSERT_TRUE(EsperarAte([&] { return B().Peso() == -0.001; }));
}

TEST_F(Serial, ConfiguracaoQueODispositivoRecusa) {
    struct Caso {
        std::string extra;
        std::string erro;
    } casos[] = {
        {"BITS=4\n", "Valor deve estar na faixa de 5 a 8.\n"
                     "Normalmente os equipamentos Seriais utilizam: 7 ou 8"},
        {"BPS=49\n", "Valor deve estar na faixa de 50 a 4000000.\n"
                     "Normalmente os equipamentos Seriais utilizam: 9600"},
    };
    for (const auto& c : casos) {
        Ini("TOLEDO", c.extra);
        EXPECT_EQ(MensagemDoErro([&] { B().AtivarLeitura(); }), c.erro);
        EXPECT_FALSE(B().Ativo());
        EXPECT_FALSE(B().ZelqBal()->Ativo());
    }
}

TEST_F(Serial, SemModeloAtivaMasOPesoESempreZero) {
    Ini("Nenhum");
    ASSERT_TRUE(B().AtivarLeitura());
    EsperarAte([] { return false; }, 120);
    EXPECT_EQ(B().Peso(), 0);
    EXPECT_TRUE(amb.Caixas.Mensagens.empty()); // o erro do driver base é descartado
}

TEST_F(Serial, MudarOModeloComALeituraLigadaFalhaAteDesativar) {
    TBalancaFalsa scale(pty, {"\x02"
                              "01250\x03"});
    ASSERT_TRUE(B().AtivarLeitura());
    Ini("URANO");
    EXPECT_EQ(MensagemDoErro([&] { B().AtivarLeitura(); }),
              "Não é possível mudar o Modelo com ZelqBAL Ativo");
    Ini("TOLEDO", "BPS=4800\n"); // só a velocidade: vale na hora
    EXPECT_TRUE(B().AtivarLeitura());
    EXPECT_EQ(B().ZelqBal()->Device()->Baud(), 4800);
    B().DesativarLeitura();
    Ini("URANO");
    EXPECT_TRUE(B().AtivarLeitura());
    EXPECT_EQ(B().ZelqBal()->ModeloStr(), "Urano");
}

TEST(SerialSemArquivo, PrimeiraAtivacaoCriaOArquivoComOsPadroes) {
    TAmbiente amb;
    TBalancaPtr b(new TBalancaSerial());
    b->Inicializar();
    // COM1 pode nem existir aqui: o que importa é o arquivo e o que foi aplicado.
    try {
        b->AtivarLeitura();
    } catch (const std::exception&) {
    }
    auto& s = static_cast<TBalancaSerial&>(*b);
    EXPECT_EQ(s.ZelqBal()->ModeloStr(), "Toledo");
    EXPECT_EQ(s.ZelqBal()->Porta(), "COM1");
    EXPECT_EQ(s.ZelqBal()->Device()->Baud(), 9600);
    EXPECT_NE(amb.LerIni().find("MODELO=TOLEDO"), std::string::npos);
}

TEST(SerialJanela, LeUmaToledoPelaJanela) {
    TAmbiente amb(',');
    TPty pty;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=" + pty.Nome() + "\n");
    TBalancaFalsa scale(pty, {"\x02"
                              "01250\x03"});
    TFMain janela;
    janela.show();
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    ASSERT_TRUE(janela.tm->Enabled())
        << (amb.Caixas.Textos().empty() ? "" : amb.Caixas.Textos().back());
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,250"; }));
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
    EXPECT_FALSE(janela.tm->Enabled());
    EXPECT_EQ(janela.Panel1->text(), "01,250");
    // "Abrir CFG" abre o diálogo do ZELQ.INI.
    bool abriu = false;
    QuandoAbrir<TFCfgBalanca>([&](TFCfgBalanca* d) {
        abriu = true;
        QTest::mouseClick(d->btCancelar, Qt::LeftButton);
    });
    QTest::mouseClick(janela.btCfg, Qt::LeftButton);
    EXPECT_TRUE(abriu);
}

TEST(SerialJanela, IniSomenteLeituraVaiAoRelatorioDeErroEFicaIntacto) {
    TAmbiente amb(',');
    amb.GravarIni("[BALANCA]\nMODELO=URANO\n");
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    TFMain janela;
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    amb.Caixas.Limpar();
    for (QPushButton* b : {janela.btCfg, janela.btAtivar})
        QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(amb.Caixas.Mensagens.size(), 2u);
    for (const auto& m : amb.Caixas.Mensagens) {
        EXPECT_EQ(m.Texto, "Unable to write to " + amb.ArquivoIni());
        EXPECT_EQ(m.Titulo, "BalancasZELQ");
        EXPECT_EQ(m.Icone, TIconeMensagem::Erro);
    }
    EXPECT_FALSE(janela.tm->Enabled());
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=URANO\n");
}
