/*
 * Follows the serial interface from the ZELQ.INI to the port and back up to the main window. The
 * tests that read point PORTA at a pty, directly or through the COM1 link, and let a fake scale
 * answer there. They then activate the reading by a call or by clicks, and wait for the status,
 * the weight or the window's texts to change. The INI takes effect at AtivarLeitura, so a new
 * configuration is written before that call. Laco() holds the port side, and its Estado() tells
 * what is open and with which settings.
 */
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uFrmMain.h"
#include "app/qt/uFrmTrafego.h"
#include "platform/FormatoDeTrafego.h"
#include "platform/Temporizador.h"
#include "scale/uBalancaSerial.h"
#include "scale/uBalancaZELQ.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Dialogo.h"
#include "tests/support/LinhaSerial.h"
#include "tests/support/Pty.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace zelq;
using namespace zelq::teste;

namespace {

// balanca is declared last and therefore destroyed first, while the pty and the environment it
// uses still exist. The constructor writes the INI before Inicializar, but the port is opened only
// by AtivarLeitura.
struct Serial : ::testing::Test {
    Serial() {
        Ini("TOLEDO");
        balanca->Inicializar();
    }
    // The extra lines land in the [BALANCA] section because they follow its keys; each needs its
    // own line break.
    void Ini(const std::string& modelo, const std::string& extra = "") {
        amb.GravarIni("[BALANCA]\nMODELO=" + modelo + "\nPORTA=" + pty.Nome() + "\n" + extra);
    }
    TBalancaSerial& B() { return static_cast<TBalancaSerial&>(*balanca); }
    TAmbiente amb{','};
    TPty pty;
    TBalancaPtr balanca{new TBalancaSerial()};
};

} // namespace

// Case and surrounding blanks are ignored, but inner spaces are not: "Toledo 2180", the name the
// component displays, is not the key Toledo2180. An unknown or empty name gives balNenhum instead
// of an error.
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

// Activation opens the device before it returns, so Estado can be checked at once, while the
// weight only arrives with a later reading. After deactivation the device name is empty.
TEST_F(Serial, AtivaLeEDesativa) {
    TBalancaFalsa scale(pty, {"\x02"
                              "01250\x03"});
    ASSERT_TRUE(B().AtivarLeitura());
    EXPECT_TRUE(B().Laco()->Estado().ativo);
    EXPECT_EQ(B().Laco()->Estado().dispositivo, pty.Dispositivo());
    ASSERT_TRUE(EsperarAte([&] { return B().Peso() == 1.25; }));
    EXPECT_EQ(B().Status(), "Peso Estável.");
    EXPECT_EQ(B().Modelo(), ""); // a interface serial não preenche modelo, porta e bps
    B().DesativarLeitura();
    EXPECT_FALSE(B().Laco()->Estado().ativo);
    EXPECT_EQ(B().Laco()->Estado().dispositivo, ""); // a porta fechou
    EXPECT_EQ(B().Status(), "Inativo");
}

TEST_F(Serial, RespostaQueFaltaNaoParaALeitura) {
    // A segunda resposta não vem; as seguintes vêm.
    TBalancaFalsa escala(pty, {"\x02"
                               "01250\x03",
                               "",
                               "\x02"
                               "02500\x03"});
    std::vector<std::string> estados;
    ASSERT_TRUE(B().AtivarLeitura());
    // The failure may last for a single reading between two good ones. Each change of status is
    // therefore recorded while waiting, and the list is searched afterwards.
    ASSERT_TRUE(EsperarAte([&] {
        if (estados.empty() || estados.back() != B().Status())
            estados.push_back(B().Status());
        return B().Peso() == 2.5;
    }));
    EXPECT_EQ(B().Status(), "Peso Estável.");
    EXPECT_NE(
        std::find(estados.begin(), estados.end(), "Falha ao tentar comunicar-se com a balança."),
        estados.end());
    // One request for each of the three replies, the empty one included: the missing answer did
    // not end the cycle.
    EXPECT_GE(escala.Pedidos(), 3);
}

TEST_F(Serial, CodigosNuncaViramPesoEOEstadoAcompanhaCadaLeitura) {
    struct Caso {
        const char* quadro;
        const char* status;
    } casos[] = {
        {"\x02IIIII\x03", "Peso Oscilando."},
        {"\x02NNNNN\x03", "Peso negativo."},
        {"\x02SSSSS\x03", "Sobrecarga de Peso ou Alivio de Plataforma."},
        {"\x02"
         "02000\x03",
         "Peso Estável."},
    };
    // The same scale serves the four cases and only its reply is swapped, with the reading still
    // running. This shows the status moving straight from one code to another.
    TBalancaFalsa escala(pty);
    ASSERT_TRUE(B().AtivarLeitura());
    for (const auto& c : casos) {
        SCOPED_TRACE(c.status);
        escala.Respostas({c.quadro});
        ASSERT_TRUE(EsperarAte([&] { return B().Status() == c.status; }));
        // Two more requests after the status has changed make sure that the weight checked belongs
        // to a settled state and not to the transition.
        const int pedidos = escala.Pedidos();
        ASSERT_TRUE(EsperarAte([&] { return escala.Pedidos() >= pedidos + 2; }));
        // Quilos inteiros continuam quilos: 2 kg é 2, nunca 0,002.
        EXPECT_EQ(B().Peso(), std::string(c.status) == "Peso Estável." ? 2.0 : 0.0);
    }
}

// The values are one below each lower limit: 4 data bits against 5, and 49 bps against 50. The
// error reaches the caller of AtivarLeitura, and neither the interface nor the port side is left
// active.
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
        EXPECT_FALSE(B().Laco()->Estado().ativo);
    }
}

// These configurations activate without error and fail only when a reading is attempted, so the
// message is found in Status. A null port stands for the fixture's pty, while an empty one really
// is written as empty. The unknown name BALANCA_X behaves like Nenhum.
TEST_F(Serial, LeituraQueNaoPodeSerFeitaEFalhaComAMensagem) {
    struct Caso {
        const char* modelo;
        const char* porta;
        const char* status;
    } casos[] = {
        {"Nenhum", nullptr, "Função LePeso não implementada em: Não Definida"},
        {"BALANCA_X", nullptr, "Função LePeso não implementada em: Não Definida"},
        {"TOLEDO", "", "Communication error 9994: Instance not yet connected"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.modelo);
        // Needed before the next INI, because a change of model is refused while the reading is
        // active.
        B().DesativarLeitura();
        amb.GravarIni(std::string("[BALANCA]\nMODELO=") + c.modelo +
                      "\nPORTA=" + (c.porta ? c.porta : pty.Nome()) + "\n");
        ASSERT_TRUE(B().AtivarLeitura());
        ASSERT_TRUE(EsperarAte([&] { return B().Status() == c.status; })) << B().Status();
        EXPECT_EQ(B().Peso(), 0);
    }
    EXPECT_TRUE(amb.Caixas.Mensagens.empty()); // na barra de estado, não em caixas
}

// Calling AtivarLeitura again while active applies the INI anew. A different speed is accepted on
// the open port, but a different model throws until DesativarLeitura has been called.
TEST_F(Serial, MudarOModeloComALeituraLigadaFalhaAteDesativar) {
    TBalancaFalsa scale(pty, {"\x02"
                              "01250\x03"});
    ASSERT_TRUE(B().AtivarLeitura());
    Ini("URANO");
    EXPECT_EQ(MensagemDoErro([&] { B().AtivarLeitura(); }),
              "Não é possível mudar o Modelo com ZelqBAL Ativo");
    // The model goes back to the one in use, so the speed is the only difference from the running
    // configuration.
    Ini("TOLEDO", "BPS=4800\n"); // só a velocidade: vale na hora
    EXPECT_TRUE(B().AtivarLeitura());
    EXPECT_EQ(B().Laco()->Estado().linha.bps, 4800);
    B().DesativarLeitura();
    Ini("URANO");
    EXPECT_TRUE(B().AtivarLeitura());
    EXPECT_EQ(B().Laco()->Estado().modelo, "Urano");
}

TEST(SerialSemArquivo, PrimeiraAtivacaoCriaOArquivoComOsPadroes) {
    TAmbiente amb;
    // COM1 é um pty pelo link: /dev/ttyS0 aqui é o console da máquina.
    TPty pty;
    amb.LigarCom(1, pty.Dispositivo());
    TBalancaPtr b(new TBalancaSerial());
    b->Inicializar();
    ASSERT_TRUE(b->AtivarLeitura());
    auto& s = static_cast<TBalancaSerial&>(*b);
    // No INI was written beforehand, so the model, port and speed seen here are the defaults, and
    // the check of the file shows that they were also saved.
    const TEstadoDoLaco e = s.Laco()->Estado();
    EXPECT_EQ(e.dispositivo, pty.Dispositivo());
    EXPECT_EQ(e.modelo, "Toledo");
    EXPECT_EQ(e.porta, "COM1");
    EXPECT_EQ(e.linha.bps, 9600);
    EXPECT_NE(amb.LerIni().find("MODELO=TOLEDO"), std::string::npos);
}

// The buttons have an order: choose the interface, define it, then activate. The panel shows two
// whole digits and three decimals with the local separator, so 1.25 appears as 01,250.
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
    // When the activation fails, the last message box is printed, since it holds the reason.
    ASSERT_TRUE(janela.tm->Enabled())
        << (amb.Caixas.Textos().empty() ? "" : amb.Caixas.Textos().back());
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,250"; }));
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
    EXPECT_FALSE(janela.tm->Enabled());
    // Stopping the reading leaves the last weight on the panel instead of clearing it.
    EXPECT_EQ(janela.Panel1->text(), "01,250");
    // "Abrir CFG" abre o diálogo do ZELQ.INI.
    bool abriu = false;
    // Registered before the click, because the dialog has to be answered while the click is still
    // being handled; abriu is checked as soon as it returns.
    QuandoAbrir<TFCfgBalanca>([&](TFCfgBalanca* d) {
        abriu = true;
        QTest::mouseClick(d->btCancelar, Qt::LeftButton);
    });
    QTest::mouseClick(janela.btCfg, Qt::LeftButton);
    EXPECT_TRUE(abriu);
}

TEST(SerialJanela, QuilosInteirosBarraDeEstadoEPortaQueVolta) {
    TAmbiente amb(',');
    auto pty = std::make_unique<TPty>();
    amb.LigarCom(1, pty->Dispositivo());
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\n");
    auto escala = std::make_unique<TBalancaFalsa>(*pty, std::vector<std::string>{"\x02"
                                                                                 "02000\x03"});
    TFMain janela;
    janela.show();
    const auto barra = [&] { return janela.StatusBar1->currentMessage().toStdString(); };
    // Built at each call because pty is replaced later and the device path changes with it.
    const auto descricao = [&] {
        return " — Toledo em COM1 (" + pty->Dispositivo() + "), 9600 8N1";
    };
    EXPECT_EQ(barra(), "Interface não definida");
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    EXPECT_EQ(barra(), "Leitura desativada");
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    ASSERT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "02,000"; }));
    EXPECT_TRUE(EsperarAte([&] { return barra() == "Peso Estável." + descricao(); })) << barra();
    amb.Caixas.Limpar();
    QTest::mouseClick(janela.btPeso, Qt::LeftButton);
    // The box shows the plain number, without the padding of the panel: 2 and not 02,000.
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"2"});

    // O adaptador sai: falha na barra, peso zero, nenhuma caixa.
    amb.Caixas.Limpar();
    // The fake scale works on *pty, so it is stopped before the master is closed and before the
    // pty is replaced.
    escala.reset();
    pty->FecharMestre();
    ASSERT_TRUE(EsperarAte([&] { return barra().rfind("Communication error", 0) == 0; }))
        << barra();
    // Sem a porta aberta a barra ainda diz a que dispositivo o COM1 leva.
    EXPECT_TRUE(EsperarAte([&] { return barra().find(descricao()) != std::string::npos; }))
        << barra();
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "00,000"; }));
    // Outro pty no mesmo COM1 (o zelq-sim reiniciado): a leitura volta sozinha.
    pty = std::make_unique<TPty>();
    escala = std::make_unique<TBalancaFalsa>(*pty, std::vector<std::string>{"\x02"
                                                                            "01500\x03"});
    // The link is switched only when the new scale is ready to answer. No button is clicked: the
    // reading that is still active has to find the new device by itself, and 01500 shows as
    // 01,500.
    amb.LigarCom(1, pty->Dispositivo());
    ASSERT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,500"; }, 10000));
    EXPECT_TRUE(EsperarAte([&] { return barra() == "Peso Estável." + descricao(); })) << barra();
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
    EXPECT_EQ(barra(), "Leitura desativada");
}

// Um ZELQ.INI somente leitura e incompleto não impede a leitura: a barra diz que
// as chaves não entraram, o arquivo fica intacto, e só o OK do diálogo (uma
// gravação explícita) é erro.
TEST(SerialJanela, IniSomenteLeituraIncompletoAvisaNaBarraELeMesmoAssim) {
    TAmbiente amb(',');
    TPty pty;
    TBalancaFalsa balanca(pty, {"E PESO: 0.750 kg\r\n"});
    // Only three keys are present, so the activation has defaults to add. The text is kept to
    // prove at the end that the file did not change by a byte.
    const std::string conteudo = "[BALANCA]\nMODELO=URANO\nPORTA=" + pty.Nome() + "\n";
    amb.GravarIni(conteudo);
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    TFMain janela;
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    // Discards any box shown so far, so the later check covers only the activation and the
    // reading.
    amb.Caixas.Limpar();
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    EXPECT_TRUE(janela.tm->Enabled());
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "00,750"; }))
        << janela.Panel1->text().toStdString();
    const std::string barra = janela.StatusBar1->currentMessage().toStdString();
    EXPECT_NE(barra.find(" — Unable to write to " + amb.ArquivoIni() +
                         ": Permission denied (as chaves que faltam não foram acrescentadas"),
              std::string::npos)
        << barra;
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
    // O diálogo abre com o que leu; o OK é gravação explícita e falha com a caixa.
    QuandoAbrir<TFCfgBalanca>([&](TFCfgBalanca* d) { QTest::mouseClick(d->btOk, Qt::LeftButton); });
    QTest::mouseClick(janela.btCfg, Qt::LeftButton);
    // The failed save must give exactly one box. The same lack of permission that was a note in
    // the bar during the reading is an error here, because the operator asked for the write.
    ASSERT_EQ(amb.Caixas.Mensagens.size(), 1u);
    EXPECT_EQ(amb.Caixas.Mensagens[0].Texto,
              "Unable to write to " + amb.ArquivoIni() + ": Permission denied");
    EXPECT_EQ(amb.Caixas.Mensagens[0].Icone, TIconeMensagem::Erro);
    EXPECT_EQ(amb.LerIni(), conteudo);
}

// Uma Toledo de 9600 lida a 4800: bytes sem quadro nenhum. Nunca 0 kg estável; a
// barra diz que a resposta é ilegível e o que conferir.
TEST(SerialJanela, RespostaIlegivelEFalhaComOAvisoNaBarra) {
    TAmbiente amb(',');
    TPty pty;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=" + pty.Nome() + "\n");
    TBalancaFalsa balanca(pty, {"\xd8\xea\xe8\xea\xea\xea\xd9"});
    TFMain janela;
    janela.show();
    const auto barra = [&] { return janela.StatusBar1->currentMessage().toStdString(); };
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    // The bar joins the status, the description of the port and the advice. The whole text is
    // compared, so an extra or missing part also fails.
    const std::string esperado = "Falha ao tentar comunicar-se com a balança. — Toledo em " +
                                 pty.Nome() + " (" + pty.Dispositivo() +
                                 "), 9600 8N1 — resposta ilegível: confira velocidade, bits de "
                                 "dados e paridade (zelq-ler --detectar)";
    EXPECT_TRUE(EsperarAte([&] { return barra() == esperado; })) << barra();
    // The advice belongs to the bar alone; the status of the interface stays the plain failure
    // text.
    EXPECT_EQ(janela.Balanca()->Balanca()->Status(), "Falha ao tentar comunicar-se com a balança.");
    EXPECT_EQ(janela.Panel1->text(), "00,000");
    // Uma resposta legível que não é peso falha sem o aviso.
    balanca.Respostas({"hello"});
    EXPECT_TRUE(EsperarAte([&] {
        return barra() == "Falha ao tentar comunicar-se com a balança. — Toledo em " + pty.Nome() +
                              " (" + pty.Dispositivo() + "), 9600 8N1";
    })) << barra();
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
}

// O console do sistema nunca é aberto como balança: um pty faz o papel dele, e
// nada é configurado nem enviado a ele.
TEST(SerialJanela, ConsoleDoSistemaERecusadoSemTocarNele) {
    TAmbiente amb(',');
    TPty pty;
    // Uma velocidade que a ativação trocaria por 9600 se chegasse a configurar.
    termios t{};
    // The speed is set through the slave side and read back through the master, as both ends of a
    // pty share the same terminal settings.
    ASSERT_EQ(::tcgetattr(pty.Escravo(), &t), 0);
    ::cfsetspeed(&t, B1200);
    ASSERT_EQ(::tcsetattr(pty.Escravo(), TCSANOW, &t), 0);
    const TLinha antes = LerLinha(pty.Mestre());
    ASSERT_EQ(antes.velocidade, 1200u);
    // Adds the pty to the names treated as a console. It comes second in the list, after a space,
    // so the entries past the first must be looked at too.
    TVariavelDeAmbiente consoles("ZELQ_CONSOLES_EXTRAS", "tty63 " + pty.Dispositivo());
    amb.LigarCom(1, pty.Dispositivo());
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\n");
    TFMain janela;
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    amb.Caixas.Limpar();
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    // Activation was the operator's request, so its refusal is shown in a box and the window's
    // timer does not start.
    EXPECT_FALSE(janela.tm->Enabled());
    ASSERT_FALSE(amb.Caixas.Mensagens.empty());
    const std::string& texto = amb.Caixas.Mensagens[0].Texto;
    EXPECT_EQ(texto.rfind("Communication error 16: Device or resource busy (COM1 → " +
                              pty.Dispositivo() + "). Esta porta é o console do sistema",
                          0),
              0u)
        << texto;
    // COM1 is a link here, so the message also gives the command that would point it at another
    // device.
    EXPECT_NE(texto.find("ln -s /dev/ttyUSB0 " + amb.Pasta() + "/zelq/com1"), std::string::npos)
        << texto;
    // Nothing may arrive during 100 ms of silence, which rules out a request to the console. The
    // line settings are compared next: an activation that got as far as configuring would have
    // left 9600 instead of 1200.
    EXPECT_EQ(pty.LerAteSilencio(100), "");
    const TLinha depois = LerLinha(pty.Mestre());
    EXPECT_EQ(depois.cru, antes.cru);
    EXPECT_EQ(depois.velocidade, antes.velocidade);
}

// A janela do tráfego (Ctrl+T) mostra o que passa pela porta enquanto a janela
// principal lê a cada 50 ms; pausa, limpa e salva no formato da captura.
TEST(SerialJanela, TrafegoDaLeituraNaJanelaDoTrafego) {
    TAmbiente amb(',');
    TPty pty;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=" + pty.Nome() + "\n");
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    TFMain janela;
    janela.show();
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    ASSERT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,250"; }));
    // The traffic window is created on the first Ctrl+T, so until then the pointer is null.
    EXPECT_EQ(janela.FTrafego, nullptr);
    // A keyboard shortcut is delivered to the active window, so the main window is made active
    // first.
    janela.activateWindow();
    QTest::keyClick(&janela, Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(janela.FTrafego, nullptr);
    EXPECT_TRUE(janela.FTrafego->isVisible());
    EXPECT_EQ(janela.FTrafego->windowTitle(), QString::fromUtf8("Tráfego"));
    const auto texto = [&] { return janela.FTrafego->Texto->toPlainText().toStdString(); };
    // A janela pode abrir no meio de um ciclo (a resposta sem o pedido dela): o
    // ciclo inteiro vem no seguinte, 50 ms depois.
    ASSERT_TRUE(EsperarAte([&] {
        // The three searches use one copy of the text, so they look at the same moment even though
        // lines keep coming in. The reply is the frame in hexadecimal: 30 31 32 35 30 are the
        // digits 01250, and the control bytes around them appear as dots.
        const std::string t = texto();
        return t.find(" > 05  |.|") != std::string::npos &&
               t.find(" < 02 30 31 32 35 30 03  |.01250.|") != std::string::npos &&
               t.find(" = purga") != std::string::npos;
    })) << texto();
    // Listening to the traffic must not disturb the reading that produces it.
    EXPECT_TRUE(janela.tm->Enabled());
    EXPECT_EQ(janela.Panel1->text(), "01,250");

    // Salvar: o arquivo lê de volta como captura, com a porta no cabeçalho.
    const std::string arquivo = amb.Pasta() + "/trafego.txt";
    ASSERT_TRUE(janela.FTrafego->SalvarEm(arquivo));
    const std::string salvo = LerArquivo(arquivo);
    EXPECT_EQ(salvo.rfind("# zelq-trafego 1\n# porta=" + pty.Nome() +
                              " dispositivo=" + pty.Dispositivo() + " modelo=Toledo linha=9600 8N1",
                          0),
              0u)
        << salvo;
    // The saved text goes back through the capture parser, which shows that the file is usable as
    // a capture and not just readable.
    EXPECT_FALSE(LerTrafego(salvo).empty());

    // Pausar congela o que aparece; Limpar esvazia.
    QTest::mouseClick(janela.FTrafego->btPausar, Qt::LeftButton);
    // The snapshot is taken after the pause. Three more requests then prove that traffic went on
    // while the text stayed the same.
    const std::string congelado = texto();
    const int pedidos = balanca.Pedidos();
    EXPECT_TRUE(EsperarAte([&] { return balanca.Pedidos() >= pedidos + 3; }));
    EXPECT_EQ(texto(), congelado);
    QTest::mouseClick(janela.FTrafego->btLimpar, Qt::LeftButton);
    EXPECT_EQ(texto(), "");
    // The second click on the same button resumes, and new lines must appear in the emptied text.
    QTest::mouseClick(janela.FTrafego->btPausar, Qt::LeftButton);
    EXPECT_TRUE(EsperarAte([&] { return !texto().empty(); }));

    // Fechada, a janela deixa de ouvir a porta.
    janela.FTrafego->close();
    // A listener left behind would go on pointing at a closed window, so the test waits until the
    // port side holds none. Balanca() is checked first because it can be null.
    EXPECT_TRUE(EsperarAte([&] {
        return janela.Balanca() && janela.Balanca()->Balanca()->Laco()->Ouvinte() == nullptr;
    }));
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
}
