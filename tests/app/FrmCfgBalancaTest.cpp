#include "app/qt/uFrmCfgBalanca.h"
#include "platform/Erros.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Dialogo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct Selecao {
    QString modelo, porta, bps, bits, paridade, stop;
};

Selecao Ler(TFCfgBalanca* d) {
    return {d->cmbModelo->currentText(),   d->cmbPorta->currentText(),
            d->cmbBPS->currentText(),      d->cmbBits->currentText(),
            d->cmbParidade->currentText(), d->cmbStopBit->currentText()};
}

// Abre o diálogo, guarda o que ele mostrou e fecha com o botão dado.
Selecao AbrirEFechar(bool ok, std::function<void(TFCfgBalanca*)> mexer = {}) {
    Selecao vista;
    QuandoAbrir<TFCfgBalanca>([&, ok, mexer](TFCfgBalanca* d) {
        vista = Ler(d);
        if (mexer)
            mexer(d);
        QTest::mouseClick(ok ? d->btOk : d->btCancelar, Qt::LeftButton);
    });
    TFCfgBalanca::Abrir();
    return vista;
}

} // namespace

TEST(DialogoCfg, SemArquivoMostraOsPadroesECriaOArquivo) {
    TAmbiente amb;
    const Selecao s = AbrirEFechar(false);
    EXPECT_EQ(s.modelo, "Toledo");
    EXPECT_EQ(s.porta, "COM1");
    EXPECT_EQ(s.bps, "9600");
    EXPECT_EQ(s.bits, "8");
    EXPECT_EQ(s.paridade, "Nenhum");
    EXPECT_EQ(s.stop, "1");
    // Cancelar não grava, mas abrir já escreveu cada chave de volta.
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\nBPS=9600\nBITS=8\n"
                            "PARIDADE=\nSTOP_BITS=1\n");
}

TEST(DialogoCfg, OkGravaOQueFoiEscolhido) {
    TAmbiente amb(',');
    AbrirEFechar(true, [](TFCfgBalanca* d) {
        d->cmbModelo->setCurrentText("Urano");
        d->cmbBPS->setCurrentText("4800");
        d->cmbBits->setCurrentText("7");
        d->cmbParidade->setCurrentText("Even");
        d->cmbStopBit->setCurrentText("1,5");
    });
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=Urano\nPORTA=COM1\nBPS=4800\nBITS=7\n"
                            "PARIDADE=Even\nSTOP_BITS=1,5\n");
    EXPECT_EQ(FCfgBalanca, nullptr); // cada Abrir completo destrói sua instância
}

TEST(DialogoCfg, ValoresGuardadosSelecionamSemDiferencaDeCaixa) {
    struct Caso {
        const char* ini;
        const char* modelo;
        const char* porta;
        const char* modeloGravado;
        const char* portaGravada;
    } casos[] = {
        // O Ok sem mexer grava o que estava, byte a byte.
        {"MODELO=toledo", "Toledo", "COM1", "toledo", "COM1"},
        {"MODELO=TOLEDO2180", "Toledo2180", "COM1", "TOLEDO2180", "COM1"},
        {"MODELO=LUCASTEC", "LucasTec", "COM1", "LUCASTEC", "COM1"},
        {"PORTA=COM10", "Toledo", "COM10", "TOLEDO", "COM10"},
        {"PORTA=\\\\.\\ttyUSB0", "Toledo", "\\\\.\\ttyUSB0", "TOLEDO", "\\\\.\\ttyUSB0"},
        {"PORTA=com3", "Toledo", "COM3", "TOLEDO", "com3"}, // não mexida: os bytes lidos
        {"PORTA=\\\\.\\tty\xE9", "Toledo", "\\\\.\\tty\xEF\xBF\xBD", "TOLEDO", "\\\\.\\tty\xE9"},
        // Um modelo que a lista não tem aparece como escrito, e fica.
        {"MODELO=Toledo 2180", "Toledo 2180", "COM1", "Toledo 2180", "COM1"},
        {"MODELO=", "", "COM1", "", "COM1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ini);
        TAmbiente amb;
        amb.GravarIni(std::string("[BALANCA]\n") + c.ini + "\n");
        const Selecao s = AbrirEFechar(true);
        EXPECT_EQ(s.modelo, c.modelo);
        EXPECT_EQ(s.porta, QString::fromStdString(c.porta));
        const std::string ini = amb.LerIni();
        EXPECT_NE(ini.find(std::string("MODELO=") + c.modeloGravado + "\n"), std::string::npos)
            << ini;
        EXPECT_NE(ini.find(std::string("PORTA=") + c.portaGravada + "\n"), std::string::npos)
            << ini;
    }
}

TEST(DialogoCfg, PortaTrocadaGravaOTextoDaLista) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nPORTA=\\\\.\\tty\xE9\n");
    AbrirEFechar(true, [](TFCfgBalanca* d) { d->cmbPorta->setCurrentText("COM2"); });
    EXPECT_NE(amb.LerIni().find("PORTA=COM2\n"), std::string::npos) << amb.LerIni();
}

TEST(DialogoCfg, UmEMeioComPontoOuVirgulaEmQualquerLocale) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        amb.GravarIni("[BALANCA]\nBITS=5\nSTOP_BITS=1.5\n");
        const Selecao s = AbrirEFechar(true);
        EXPECT_EQ(s.stop, "1,5") << sep;
        // O texto guardado já lê como 1,5: fica como estava.
        EXPECT_NE(amb.LerIni().find("STOP_BITS=1.5\n"), std::string::npos) << amb.LerIni();
    }
}

// O que as listas não têm aparece e fica: qualquer velocidade de 50 a 4 000 000,
// os bits que a ativação recusa, o modelo e a paridade como escritos, e um
// STOP_BITS que não se lê (avisado, a lista mostra o padrão).
TEST(DialogoCfg, OkSemMexerGravaOQueFoiLido) {
    TAmbiente amb(',');
    const std::string antes = "[BALANCA]\nMODELO=Toledo 2180\nPORTA=COM10\nBPS=250000\nBITS=4\n"
                              "PARIDADE=even\nSTOP_BITS=3\n";
    amb.GravarIni(antes);
    const Selecao s = AbrirEFechar(true);
    EXPECT_EQ(s.modelo, "Toledo 2180");
    EXPECT_EQ(s.bps, "250000");
    EXPECT_EQ(s.bits, "4");
    EXPECT_EQ(s.paridade, "Even");
    EXPECT_EQ(s.stop, "1");
    EXPECT_EQ(amb.LerIni(), antes);
    // Trocada, a lista grava o texto dela.
    AbrirEFechar(true, [](TFCfgBalanca* d) {
        d->cmbBPS->setCurrentText("9600");
        d->cmbStopBit->setCurrentText("2");
    });
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=Toledo 2180\nPORTA=COM10\nBPS=9600\nBITS=4\n"
                            "PARIDADE=even\nSTOP_BITS=2\n");
}

// Enter aperta o botão com o foco; numa lista, o Ok (o padrão).
TEST(DialogoCfg, EnterApertaOBotaoComOFocoOuOOk) {
    struct Caso {
        const char* nome;
        std::function<QWidget*(TFCfgBalanca*)> foco;
        bool gravou;
    } casos[] = {
        {"Ok", [](TFCfgBalanca* d) { return d->btOk; }, true},
        {"lista", [](TFCfgBalanca* d) { return d->cmbBPS; }, true},
        {"Cancelar", [](TFCfgBalanca* d) { return d->btCancelar; }, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TAmbiente amb;
        QuandoAbrir<TFCfgBalanca>([&](TFCfgBalanca* d) {
            d->cmbBits->setCurrentText("7");
            QWidget* w = c.foco(d);
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
        });
        TFCfgBalanca::Abrir();
        EXPECT_EQ(amb.LerIni().find("BITS=7\n") != std::string::npos, c.gravou) << amb.LerIni();
    }
}

TEST(DialogoCfg, ErroDeConversaoNoOkNaoGravaEGuardaAInstancia) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        QuandoAbrir<TFCfgBalanca>([&](TFCfgBalanca* d) {
            d->cmbModelo->setCurrentText("Urano");
            d->cmbBPS->setCurrentIndex(-1); // nada escolhido: o OK não converte
            QTest::mouseClick(d->btOk, Qt::LeftButton);
        });
        EXPECT_THROW(TFCfgBalanca::Abrir(), EConvertError);
        EXPECT_NE(FCfgBalanca, nullptr); // a instância fica para o próximo Abrir
        const std::string depois = amb.LerIni();
        EXPECT_EQ(depois.find("MODELO=Urano"), std::string::npos) << depois; // OK não gravou
        AbrirEFechar(false);
        EXPECT_EQ(FCfgBalanca, nullptr);
    }
}

TEST(DialogoCfg, Aparencia) {
    TAmbiente amb;
    TFCfgBalanca d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Configuração da balança"));
    EXPECT_EQ(d.size(), QSize(290, 273));
    EXPECT_EQ(d.cmbModelo->count(), 6);
    EXPECT_EQ(d.cmbBits->itemText(0), "5"); // só o que a linha aceita
    EXPECT_EQ(d.cmbStopBit->itemText(1), "1,5");
    EXPECT_EQ(d.btOk->text(), "O&k");
    EXPECT_EQ(d.btCancelar->text(), "Cancela&r");
    EXPECT_TRUE(d.btOk->isDefault());
    EXPECT_EQ(d.Label3->alignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(d.Label3->geometry().right() + 1 + 6, d.cmbBPS->geometry().left());
    // Ordem do Tab, pulando o que não recebe foco.
    std::vector<QWidget*> ordem;
    QWidget* w = d.cmbModelo;
    for (int i = 0; i < 7; ++i) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        ordem.push_back(w);
    }
    EXPECT_EQ(ordem, (std::vector<QWidget*>{d.cmbPorta, d.cmbBPS, d.cmbBits, d.cmbParidade,
                                            d.cmbStopBit, d.btOk, d.btCancelar}));
}

// Um valor que não se lê aparece como o padrão; Cancelar e o OK sem mexer o
// deixam como está, e o OK com outra escolha grava o que o operador confirmou.
TEST(DialogoCfg, ValorQueNaoSeLeMostraOPadraoESoOOkOTroca) {
    TAmbiente amb;
    const std::string antes = "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\nBPS=19200 ; balança nova\n"
                              "BITS=8\nPARIDADE=\nSTOP_BITS=1\n";
    amb.GravarIni(antes);
    EXPECT_EQ(AbrirEFechar(false).bps, "9600");
    EXPECT_EQ(amb.LerIni(), antes);
    AbrirEFechar(true);
    EXPECT_EQ(amb.LerIni(), antes);
    AbrirEFechar(true, [](TFCfgBalanca* d) { d->cmbBPS->setCurrentText("4800"); });
    EXPECT_NE(amb.LerIni().find("\nBPS=4800\n"), std::string::npos) << amb.LerIni();
}
