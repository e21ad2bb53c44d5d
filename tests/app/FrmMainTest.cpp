/*
 * Drives the main window with simulated clicks and key presses and checks what its user would see:
 * message boxes, weight panel, status bar and geometry. The fixture registers a scripted scale
 * next to the real interfaces and shows the window; a test then picks an interface through
 * Definir, sets the weight, status or shutdown hook on the double, and clicks. Message boxes end
 * up in amb.Caixas, which accumulates, so a test that cares about one step empties it first.
 * Readings reach the panel through the window's timer, which is why those checks wait with
 * EsperarAte instead of comparing at once.
 */
#include "app/qt/uBarraDeEstado.h"
#include "app/qt/uFrmMain.h"
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/Temporizador.h"
#include "scale/uBalancaZELQ.h"
#include "tests/support/Ambiente.h"
#include "tests/support/BalancaDupla.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelq;
using namespace zelq::teste;

namespace {

// The window's own warning, given while no selector exists yet. The selector has a different one,
// spelt "balança" and ending in a full stop; texts are compared exactly, so a test can tell which
// of the two layers answered.
const std::string SemSeletor = "Interface com balanca não definida";

struct JanelaPrincipal : ::testing::Test {
    JanelaPrincipal() {
        TRegistroInterfaces::Instancia().RegistrarClasse<TBalancaDupla>();
        DefinirPastaDoPrograma(amb.Pasta()); // PcScale sem biblioteca
        janela.show();
    }
    // This body runs before the members are destroyed, so the program folder stops pointing at the
    // temporary folder while that folder still belongs to the fixture.
    ~JanelaPrincipal() override { DefinirPastaDoPrograma(""); }
    void Clicar(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // The combo box is not editable, and there setCurrentText only selects an item that already
    // exists; an unknown name must be added first or the previous choice would stay selected. The
    // findText test keeps a second call from adding a duplicate.
    void Definir(const QString& nome) {
        // A lista só oferece PcScale e Serial; a dupla entra pelo mesmo caminho.
        if (janela.cmbInterface->findText(nome) < 0)
            janela.cmbInterface->addItem(nome);
        janela.cmbInterface->setCurrentText(nome);
        Clicar(janela.btDefinir);
    }
    // The cast is unchecked: call this only after Definir("Dupla") has succeeded, and fetch the
    // pointer again after a new definition instead of keeping it.
    TBalancaDupla* Dupla() { return static_cast<TBalancaDupla*>(janela.Balanca()->Balanca()); }

    // Declared before the window so that it is built first and destroyed last; the environment is
    // there for the window's whole life, closing included.
    TAmbiente amb;
    TFMain janela;
};

} // namespace

TEST_F(JanelaPrincipal, AparenciaNaPartida) {
    EXPECT_EQ(janela.windowTitle(), QString::fromUtf8("Testador de Balanças ZELQ"));
    // A barra de estado fica abaixo dos controles, que não mudam de lugar.
    EXPECT_EQ(janela.StatusBar1->geometry().top(), 118);
    // Only the 118 pixels of the controls are fixed. The bar's height is asked of the bar, so the
    // check holds whatever height it gets.
    EXPECT_EQ(janela.size(), QSize(349, 118 + janela.StatusBar1->height()));
    // Menor que isso, algum botão some.
    EXPECT_EQ(janela.minimumSize(), janela.size());
    EXPECT_EQ(janela.btPeso->geometry(), QRect(254, 56, 75, 25));
    EXPECT_EQ(janela.StatusBar1->currentMessage(), QString::fromUtf8("Interface não definida"));
    EXPECT_EQ(janela.cmbInterface->count(), 2);
    EXPECT_EQ(janela.cmbInterface->currentText(), "PcScale");
    EXPECT_FALSE(janela.cmbInterface->isEditable());
    EXPECT_EQ(janela.Panel1->text(), "Panel1");
    EXPECT_FALSE(janela.tm->Enabled());
    EXPECT_EQ(janela.tm->Interval(), 10u);
    EXPECT_EQ(janela.Button1->text(), "Desativar Leitura");
    EXPECT_EQ(janela.Balanca(), nullptr);
}

TEST_F(JanelaPrincipal, BotoesAntesDoDefinirAvisamENaoCriamNada) {
    for (QPushButton* b : {janela.btCfg, janela.btAtivar, janela.btPeso, janela.Button1})
        Clicar(b);
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>(4, SemSeletor));
    EXPECT_EQ(amb.Caixas.Mensagens[0].Titulo, "BalancasZELQ");
    EXPECT_EQ(amb.Caixas.Mensagens[0].Icone, TIconeMensagem::Nenhum);
    EXPECT_EQ(janela.Balanca(), nullptr);
}

TEST_F(JanelaPrincipal, DefinirPcScaleSemBibliotecaAindaDaCerto) {
    // The combo box starts on PcScale, so a plain click defines it. The absent library does not
    // prevent the definition and a weight request answers "0"; it is reported only when reading is
    // activated, followed by the window's own warning.
    Clicar(janela.btDefinir);
    ASSERT_NE(janela.Balanca(), nullptr);
    EXPECT_STREQ(janela.Balanca()->Balanca()->ClassName(), "TBalancaPcScale");
    EXPECT_EQ(amb.Caixas.Textos(),
              std::vector<std::string>{"Interface com balança definida com sucesso!\n"
                                       "Verifique se as configurações estão corretas."});
    amb.Caixas.Limpar();
    Clicar(janela.btPeso);
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"0"});
    amb.Caixas.Limpar();
    Clicar(janela.btAtivar);
    EXPECT_EQ(amb.Caixas.Textos(),
              (std::vector<std::string>{
                  "PcScale.dll (dll da balança) não carregada.",
                  "Não foi possível ativar a leitura da balança. Verifique configurações."}));
    EXPECT_FALSE(janela.tm->Enabled());
}

TEST_F(JanelaPrincipal, VisorAcompanhaOPesoEGuardaOUltimoAoDesativar) {
    Definir("Dupla");
    Dupla()->PesoRoteiro = 1234;
    Clicar(janela.btAtivar);
    EXPECT_TRUE(janela.tm->Enabled());
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,234"; }));
    // Changed while reading is on and with no further click, so only a later tick can bring the
    // new value to the panel.
    Dupla()->PesoRoteiro = 123456.7;
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "123456,700"; }));
    amb.Caixas.Limpar();
    Clicar(janela.btPeso);
    // The box and the panel format the same reading differently: 123456.7 is "123456,7" here and
    // "123456,700" on the panel.
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"123456,7"});
    Clicar(janela.Button1);
    EXPECT_FALSE(janela.tm->Enabled());
    EsperarTiques(5, 10); // cinco tiques do visor desligado
    EXPECT_EQ(janela.Panel1->text(), "123456,700");
}

TEST_F(JanelaPrincipal, DesativarSemAtivarAindaChamaOSeletor) {
    Definir("Dupla");
    Clicar(janela.Button1);
    // The request is passed on to the scale even though reading was never turned on; the last
    // entry in the double's call log proves it.
    EXPECT_EQ(Dupla()->Chamadas.back(), "DesativarLeitura");
    EXPECT_FALSE(janela.tm->Enabled());
}

TEST_F(JanelaPrincipal, SeletorSemInterfaceDaOAvisoDeleEDepoisODaJanela) {
    Definir("Inexistente");
    EXPECT_TRUE(amb.Caixas.Mensagens.empty()); // definição falha em silêncio
    Clicar(janela.btAtivar);
    Clicar(janela.btPeso);
    Clicar(janela.btCfg);
    // Five boxes from three clicks, in order: activating gives the selector's warning and then the
    // window's, asking the weight gives the warning and then "0", and configuring gives the
    // warning alone.
    EXPECT_EQ(
        amb.Caixas.Textos(),
        (std::vector<std::string>{
            "Interface com balança não definida.",
            "Não foi possível ativar a leitura da balança. Verifique configurações.",
            "Interface com balança não definida.", "0", "Interface com balança não definida."}));
}

TEST_F(JanelaPrincipal, DefinicaoQueFalhaComOVisorLigadoNaoAbreAvisosSemFim) {
    Definir("Dupla");
    Clicar(janela.btAtivar);
    ASSERT_TRUE(janela.tm->Enabled());
    Definir("Inexistente");
    EsperarTiques(10, 10); // dez tiques do visor, que seguia ligado

    // If each tick opened its own warning, ten ticks would leave about ten boxes. Up to two are
    // accepted, since the definition and the first tick may each report once.
    EXPECT_TRUE(amb.Caixas.Mensagens.size() <= 2u) << amb.Caixas.Mensagens.size();
}

TEST_F(JanelaPrincipal, InterfaceVaziaPedeONome) {
    janela.cmbInterface->addItem("  ");
    janela.cmbInterface->setCurrentText("  ");
    Clicar(janela.btDefinir);
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"Informe a interface com a balança!"});
    EXPECT_NE(janela.Balanca(), nullptr); // o seletor nasce mesmo assim
}

TEST_F(JanelaPrincipal, EnterEEspacoApertamOBotaoComFoco) {
    janela.activateWindow();
    janela.cmbInterface->setCurrentText("PcScale");
    // Key_Return is the main key and Key_Enter the one on the numeric keypad. With nothing defined
    // the button answers with one warning, so clearing the boxes on each pass shows that each key
    // pressed it exactly once.
    for (int tecla : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(tecla);
        amb.Caixas.Limpar();
        janela.btPeso->setFocus();
        QTest::keyClick(janela.btPeso, static_cast<Qt::Key>(tecla));
        EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{SemSeletor});
    }
}

TEST_F(JanelaPrincipal, BotoesPadraoDoQtEmPortugues) {
    QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                            QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(botoes.button(QDialogButtonBox::Cancel)->text(), "Cancelar");
    EXPECT_EQ(botoes.button(QDialogButtonBox::Yes)->text(), "&Sim");
    EXPECT_EQ(botoes.button(QDialogButtonBox::No)->text(), QString::fromUtf8("&Não"));
}

TEST_F(JanelaPrincipal, BarraDeEstadoSegueALeitura) {
    const auto barra = [&] { return janela.StatusBar1->currentMessage().toStdString(); };
    Definir("Dupla");
    EXPECT_EQ(barra(), "Leitura desativada");
    Dupla()->StatusRoteiro = TStatusBalanca::sbOscilando;
    Clicar(janela.btAtivar);
    EXPECT_TRUE(EsperarAte([&] { return barra() == "Peso Oscilando."; })) << barra();
    Dupla()->StatusRoteiro = TStatusBalanca::sbFalha;
    EXPECT_TRUE(
        EsperarAte([&] { return barra() == "Falha ao tentar comunicar-se com a balança."; }));
    // Na largura padrão um texto longo sai cortado: a dica o tem inteiro.
    EXPECT_EQ(janela.StatusBar1->toolTip(), janela.StatusBar1->currentMessage());
    // Turning reading off updates the bar during the click itself, so no wait is needed here,
    // unlike the status changes above, which depend on a tick.
    Clicar(janela.Button1);
    EXPECT_EQ(barra(), "Leitura desativada");
    Definir("Inexistente");
    EXPECT_EQ(barra(), "Interface não definida");
}

// A barra vai de lado a lado: um texto longo sai cortado com "…" e aparece
// inteiro quando a janela é alargada.
TEST_F(JanelaPrincipal, BarraDeEstadoUsaALarguraDaJanela) {
    auto* barra = static_cast<TBarraDeEstado*>(janela.StatusBar1);
    const QString longo = QString::fromUtf8(
        "Peso Estável. — Toledo em COM1 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-"
        "if00-port0), 9600 8N1");
    barra->showMessage(longo);
    EXPECT_TRUE(barra->TextoVisivel().endsWith(QString::fromUtf8("…")))
        << barra->TextoVisivel().toStdString();
    // Growing the height as well as the width makes the bar prove that it follows the bottom edge,
    // not just the right one.
    janela.resize(1600, janela.height() + 40);
    QApplication::processEvents();
    EXPECT_EQ(barra->geometry(),
              QRect(0, janela.height() - barra->height(), 1600, barra->height()));
    EXPECT_EQ(barra->TextoVisivel(), longo);
    EXPECT_EQ(barra->currentMessage(), longo);
    EXPECT_EQ(janela.btPeso->geometry(), QRect(254, 56, 75, 25)); // os controles não se mexem
}

TEST_F(JanelaPrincipal, FecharComErroNoDesligamentoFechaERelata) {
    Definir("Dupla");
    Clicar(janela.btAtivar);
    // The exception is raised in the middle of closing. The window must still close, drop the
    // selector and stop the timer, and the text must appear in exactly one box.
    Dupla()->AoDesativar = [] { throw EZelqErro("a balança não desligou"); };
    amb.Caixas.Limpar();
    EXPECT_TRUE(janela.close());
    EXPECT_EQ(janela.Balanca(), nullptr);
    EXPECT_FALSE(janela.tm->Enabled());
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"a balança não desligou"});
}

TEST_F(JanelaPrincipal, FecharDestroiOSeletorEAInterface) {
    Definir("Dupla");
    bool desativou = false;
    // The hook refers to a local variable, so it has to run during close(), while that variable is
    // alive; the null Balanca() afterwards shows that the selector is already gone by then.
    Dupla()->AoDesativar = [&] { desativou = true; };
    janela.close();
    EXPECT_EQ(janela.Balanca(), nullptr);
    EXPECT_TRUE(desativou);
}
