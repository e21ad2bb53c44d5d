/*
 * Drives the PcScale scale class in two ways: against a test library whose replies and call
 * counters the tests reach through a control struct, and through the main window with the library
 * found in ZELQ_BIN_DIR. The fixture links one library variant into a temporary program folder,
 * creates the scale there and takes the control pointer from that same loaded library, so Usar has
 * to run before B, ctl or UmTique. Readings arrive while the test waits, which is why the checks
 * on status and weight go through EsperarAte after the control values change.
 */
#include "app/qt/uFrmMain.h"
#include "platform/Caminhos.h"
#include "platform/Temporizador.h"
#include "scale/uBalancaPcScale.h"
#include "tests/pcscale/PcScaleTeste.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Dialogo.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Text expected each time the scale is used with no library loaded; it is compared whole, so it
// must match the scale's wording exactly.
const std::string NaoCarregada = "PcScale.dll (dll da balança) não carregada.";

// Põe a biblioteca escolhida como libPcScale.so na "pasta do programa".
struct PcScale : ::testing::Test {
    // Needs libPcScale.so to be absent from the folder, because create_symlink throws if the name
    // exists. The folder is set before Inicializar, which is when the library is looked up and
    // loaded.
    void Usar(const std::string& variante) {
        const std::string alvo =
            std::string(ZELQ_PCSCALE_TESTE_DIR) + "/libpcscale_teste_" + variante + ".so";
        std::filesystem::create_symlink(alvo, amb.Pasta() + "/libPcScale.so");
        DefinirPastaDoPrograma(amb.Pasta());
        balanca.reset(new TBalancaPcScale());
        balanca->Inicializar();
        // RTLD_NOLOAD gives a handle only when the library is already in memory, so this proves
        // that Inicializar loaded the chosen variant. It also takes one more reference, which must
        // be paired with a dlclose.
        handle = dlopen(alvo.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        // The control function returns the address of the library's own global, so what a test
        // writes here is what the scale gets on its next call.
        ctl = reinterpret_cast<TPcScaleTesteControleFn>(dlsym(handle, "PcScaleTesteControle"))();
    }
    // The scale goes first because its destruction still calls FinalizaLeitura in the library;
    // only then is the test's own reference dropped.
    ~PcScale() override {
        balanca.reset();
        if (handle)
            dlclose(handle);
        // The program folder is shared by the whole process, so this fixture's temporary path must
        // not stay set for the next test.
        DefinirPastaDoPrograma("");
    }
    // The cast is unchecked and holds because Usar puts nothing but a TBalancaPcScale in balanca.
    TBalancaPcScale& B() { return static_cast<TBalancaPcScale&>(*balanca); }
    // Waits for the ObtemInformacao counter to pass the value it had on entry, so true means the
    // library was asked again after this call. State and weight queries raise the same counter.
    bool UmTique() {
        const int antes = ctl->informacoes;
        return EsperarAte([&] { return ctl->informacoes > antes; });
    }

    // Declared before balanca, so it is built first and outlives the scale, whose destruction may
    // still show message boxes.
    TAmbiente amb;
    TBalancaPtr balanca;
    void* handle = nullptr;
    TPcScaleTesteControle* ctl = nullptr;
};

} // namespace

TEST_F(PcScale, LeituraCompletaEDestruicaoFinaliza) {
    Usar("completa");
    EXPECT_NE(B().fDllHandle(), 0u);
    ASSERT_TRUE(B().AtivarLeitura());
    EXPECT_EQ(ctl->inicializa, 1);
    // The control starts this field at -1, so 0 shows that the scale really passed a 0.
    EXPECT_EQ(ctl->ultimoArgumento, 0);
    ASSERT_TRUE(EsperarAte([&] { return B().Status() == "Peso Estável."; }));
    // The library's default weight is 1250 and the scale divides by 1000, giving 1.25.
    EXPECT_DOUBLE_EQ(B().Peso(), 1.25);
    B().DesativarLeitura();
    EXPECT_EQ(ctl->finaliza, 1);
    EXPECT_FALSE(B().Ativo());
    balanca.reset(); // destruir finaliza de novo, mesmo sem leitura
    EXPECT_EQ(ctl->finaliza, 2);
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
}

TEST_F(PcScale, CodigosDeEstado) {
    Usar("completa");
    // States 1 and 2 let the weight through, so 500 becomes 0.5; the other states must leave it at
    // 0. State 4 has a text of its own, while -1 and 7 share the one for values outside the known
    // range.
    struct Caso {
        double estado;
        const char* texto;
        bool lePeso;
    } casos[] = {
        {0, "Falha ao tentar comunicar-se com a balança.", false},
        {1, "Peso Oscilando.", true},
        {2.0, "Peso Estável.", true},
        {3, "Sobrecarga de Peso ou Alivio de Plataforma.", false},
        {4, "Status da balança não previsto.", false},
        {-1, "Satus da balança indefinido.", false},
        {7, "Satus da balança indefinido.", false},
    };
    ASSERT_TRUE(B().AtivarLeitura());
    for (const auto& c : casos) {
        ctl->estado = c.estado;
        ctl->peso = 500;
        ASSERT_TRUE(EsperarAte([&] { return B().Status() == c.texto; })) << c.estado;
        // Needed because 7 follows -1 with the same text: the wait above can succeed on the old
        // status, and only a further query shows that the new state was read.
        UmTique();
        EXPECT_DOUBLE_EQ(B().Peso(), c.lePeso ? 0.5 : 0) << c.estado;
    }
}

TEST_F(PcScale, EstadoNaoInteiroRelataOErroEAMonitoracaoSegue) {
    Usar("completa");
    ASSERT_TRUE(B().AtivarLeitura());
    // 2.5 has a fraction and 3e9 is above the 32-bit limit of 2147483647, so neither can become an
    // integer state.
    for (double estado : {2.5, 3e9}) {
        // Without clearing, the box left by 2.5 would satisfy the wait for 3e9.
        amb.Caixas.Limpar();
        ctl->estado = estado;
        ASSERT_TRUE(EsperarAte([&] { return !amb.Caixas.Mensagens.empty(); })) << estado;
        EXPECT_EQ(amb.Caixas.Mensagens[0].Titulo, "BalancasZELQ");
        EXPECT_NE(amb.Caixas.Mensagens[0].Texto.find("is not a valid integer value"),
                  std::string::npos);
    }
    // A valid state after two errors shows that an exception in one reading does not stop the
    // following ones.
    ctl->estado = 2;
    EXPECT_TRUE(EsperarAte([&] { return B().Status() == "Peso Estável."; }));
}

TEST_F(PcScale, NaNEInfinitoSaoFalhaSemCaixas) {
    Usar("completa");
    ASSERT_TRUE(B().AtivarLeitura());
    // Starts from a non-zero weight, so that the later wait for 0 can only end through a failed
    // reading.
    ASSERT_TRUE(EsperarAte([&] { return B().Peso() == 1.25; }));
    const double naoFinitos[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
    for (double v : naoFinitos) {
        // Each non-finite value goes once into the state and once into the weight while the other
        // field stays valid, so both paths are covered separately.
        for (bool noEstado : {true, false}) {
            SCOPED_TRACE(std::to_string(v) + (noEstado ? " estado" : " peso"));
            ctl->estado = noEstado ? v : 2;
            ctl->peso = noEstado ? 1250 : v;
            ASSERT_TRUE(EsperarAte([&] { return B().Peso() == 0; }));
            EXPECT_EQ(B().Status(), "Falha ao tentar comunicar-se com a balança.");
            ctl->estado = 2;
            ctl->peso = 1234; // a correção da PcScale segue: 1234 é 1,234 kg
            // Getting back to 1.234 also prepares the next pass, whose wait for 0 would otherwise
            // end at once.
            ASSERT_TRUE(EsperarAte([&] { return B().Peso() == 1.234; }));
        }
    }
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
}

TEST_F(PcScale, RespostasFalsasMostramOErroDaBiblioteca) {
    Usar("completa");
    ctl->respostaInicializa = 0;
    EXPECT_FALSE(B().AtivarLeitura());
    // The error counter is never reset, so each refused call in this test must raise it by exactly
    // one: 1, 2, then 3.
    EXPECT_EQ(ctl->erros, 1);
    EXPECT_FALSE(B().Ativo());

    ctl->respostaInicializa = 1;
    ASSERT_TRUE(B().AtivarLeitura());
    ctl->respostaFinaliza = 0;
    B().DesativarLeitura();
    EXPECT_EQ(ctl->erros, 2);
    EXPECT_TRUE(B().Ativo()); // a base não desativa: o tique segue
    EXPECT_TRUE(B().Monitorando());

    ctl->respostaConfigura = 0;
    B().AbrirConfiguracoes();
    EXPECT_EQ(ctl->erros, 3);
    // Model and port keep their initial values, since a refused configuration must not go on to
    // load the parameters, which here would give Prix3 and 3.
    EXPECT_EQ(B().Modelo(), "");
    EXPECT_EQ(B().Porta(), 0);
    // Set back to true before the fixture destroys the scale, which calls FinalizaLeitura once
    // more.
    ctl->respostaFinaliza = 1;
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
}

TEST_F(PcScale, ConfigurarLeNomePortaEVelocidade) {
    Usar("completa");
    B().AbrirConfiguracoes();
    EXPECT_EQ(ctl->configura, 1);
    // 7 is the model number the test library writes in ObtemParametrosBalanca, so the scale must
    // hand that result on to ObtemNomeBalanca.
    EXPECT_EQ(ctl->modeloPedido, 7);
    EXPECT_EQ(B().Modelo(), "Prix3");
    EXPECT_EQ(B().Porta(), 3);
    EXPECT_EQ(B().BPS(), 4800);
    // The name fills the whole buffer, so the reader has to stop at 50 bytes by itself. The first
    // byte becomes a two-byte UTF-8 character, and the expected text is that letter plus 49 A.
    std::memset(ctl->nome, 'A', sizeof ctl->nome); // 50 caracteres sem NUL
    ctl->nome[0] = '\xC7';                         // Ç em Windows-1252
    B().CarregarConfiguracoes();
    EXPECT_EQ(B().Modelo(), "Ç" + std::string(49, 'A'));
    // With a false reply the port already written through the pointer stays at 9, but the name is
    // not taken over: Outro never shows up.
    ctl->respostaParametros = 0;
    ctl->porta = 9;
    std::memcpy(ctl->nome, "Outro", 6);
    B().CarregarConfiguracoes();
    EXPECT_EQ(B().Porta(), 9); // o que a biblioteca escreveu fica
    EXPECT_EQ(B().Modelo(), "Ç" + std::string(49, 'A'));
}

// Each variant lacks one function. The table says whether reading can still start and which boxes
// appear when it is stopped; only InicializaLeitura is essential to start.
TEST_F(PcScale, FuncoesAusentes) {
    struct Caso {
        const char* variante;
        bool ativa;
        std::vector<std::string> caixasAoDesativar;
    } casos[] = {
        {"InicializaLeitura", false, {}},
        {"FinalizaLeitura",
         true,
         {"Não foi possível obter função \"FinalizaLeitura\" da balança na PcScale.dll."}},
        {"ObtemInformacao", true, {}},
        {"ObtemParametrosBalanca", true, {}},
        {"ObtemNomeBalanca", true, {}},
        {"ConfiguraBalanca", true, {}},
        {"ExibeMsgErro", true, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.variante);
        // Undoes the previous pass: the link must go before Usar creates it again, and the scale
        // before the handle. On the first pass there is no link, scale or handle, and each step
        // does nothing.
        std::filesystem::remove(amb.Pasta() + "/libPcScale.so");
        balanca.reset();
        if (handle)
            dlclose(handle);
        // Comes after the old scale is destroyed, because without FinalizaLeitura that destruction
        // shows a box that would be counted against the next variant.
        amb.Caixas.Limpar();
        Usar(c.variante);
        // Ao carregar, a caixa diz qual falta.
        ASSERT_EQ(amb.Caixas.Textos().size(), 1u);
        EXPECT_NE(
            amb.Caixas.Textos()[0].find(std::string("não exporta a função ") + c.variante + ": "),
            std::string::npos)
            << amb.Caixas.Textos()[0];
        amb.Caixas.Limpar();
        EXPECT_EQ(B().AtivarLeitura(), c.ativa);
        B().AbrirConfiguracoes();
        // The model is filled by a chain: configure, read the parameters, ask for the name. If one
        // of these three is missing it stays blank; lacking another function does not affect it.
        EXPECT_EQ(B().Modelo(), std::string(c.variante) == "ConfiguraBalanca" ||
                                        std::string(c.variante) == "ObtemParametrosBalanca" ||
                                        std::string(c.variante) == "ObtemNomeBalanca"
                                    ? ""
                                    : "Prix3");
        if (std::string(c.variante) == "ObtemInformacao") {
            EXPECT_TRUE(EsperarAte(
                [&] { return B().Status() == "Falha ao tentar comunicar-se com a balança."; }));
            EXPECT_EQ(B().Peso(), 0);
        }
        // The missing function was announced once at load, so starting, configuring and reading
        // add no further boxes.
        EXPECT_TRUE(amb.Caixas.Mensagens.empty());
        B().DesativarLeitura();
        EXPECT_EQ(amb.Caixas.Textos(), c.caixasAoDesativar);
        if (!c.caixasAoDesativar.empty()) {
            // Reading that could not be finished in the library stays active in the scale too.
            EXPECT_TRUE(B().Ativo());
        }
    }
    balanca.reset(); // sem FinalizaLeitura o aviso sai de novo na destruição
}

TEST_F(PcScale, SemBibliotecaOuArquivoQueNaoEBiblioteca) {
    for (bool arquivoFalso : {false, true}) {
        SCOPED_TRACE(arquivoFalso);
        TPastaTemporaria pasta;
        if (arquivoFalso)
            GravarArquivo(pasta.Caminho() + "/libPcScale.so", "isto não é uma biblioteca");
        DefinirPastaDoPrograma(pasta.Caminho());
        amb.Caixas.Limpar();
        {
            // Lives in an inner block so that it is destroyed before the boxes are counted; the
            // four expected messages include what its destruction reports.
            TBalancaPtr b(new TBalancaPcScale());
            b->Inicializar();
            EXPECT_TRUE(amb.Caixas.Mensagens.empty()); // nada avisa ainda
            EXPECT_FALSE(b->AtivarLeitura());
            b->AbrirConfiguracoes();
            b->CarregarConfiguracoes();
        }
        EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>(4, NaoCarregada));
        EXPECT_EQ(amb.Caixas.Mensagens[0].Titulo, "Atenção!");
        EXPECT_EQ(amb.Caixas.Mensagens[0].Icone, TIconeMensagem::Erro);
    }
}

TEST(PcScaleSimulada, LeituraPelaJanelaComABibliotecaQueAcompanhaOZelq) {
    TAmbiente amb(',');
    DefinirPastaDoPrograma(ZELQ_BIN_DIR);
    {
        // The window ends with this block, before the program folder is reset and before the final
        // check that closing it added no box.
        TFMain janela;
        janela.show();
        QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
        // "Abrir CFG" abre a janela da biblioteca; OK sem mexer mantém o ciclo.
        QuandoAbrir<QDialog>([](QDialog* d) { d->accept(); });
        // The handler above must be registered before this click, so that it is already waiting
        // when the library's dialog opens.
        QTest::mouseClick(janela.btCfg, Qt::LeftButton);
        EXPECT_EQ(janela.Balanca()->Modelo(), "Simulador ZELQ (sem balança)");
        QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
        ASSERT_TRUE(janela.tm->Enabled());
        // O primeiro produto oscila e assenta em 1250 g.
        EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "01,250"; }, 10000));
        amb.Caixas.Limpar();
        QTest::mouseClick(janela.btPeso, Qt::LeftButton);
        // The same 1250 g shows as 01,250 in the panel, which pads with zeros, and as 1,25 in the
        // box, which uses the shortest text.
        EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"1,25"});
        QTest::mouseClick(janela.Button1, Qt::LeftButton);
        EXPECT_FALSE(janela.Balanca()->Ativo());
        janela.close();
    }
    DefinirPastaDoPrograma("");
    EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{"1,25"});
}

TEST(PcScaleSimulada, JanelaDaBibliotecaFixaPesoEEstadoECancelarMostraOErro) {
    TAmbiente amb(',');
    DefinirPastaDoPrograma(ZELQ_BIN_DIR);
    {
        TFMain janela;
        janela.show();
        QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
        amb.Caixas.Limpar();
        QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
        QTest::mouseClick(janela.btAtivar, Qt::LeftButton); // de novo: aceito, sem erro
        ASSERT_TRUE(janela.tm->Enabled());
        // Sets the weight and state in the library's own dialog and accepts it. Values are
        // captured by copy, so the handler does not depend on the call's parameters when the
        // dialog opens.
        const auto configurar = [&](int gramas, const char* estado) {
            QuandoAbrir<QDialog>([=](QDialog* d) {
                EXPECT_EQ(d->objectName(), "PcScaleSimulador");
                d->findChild<QSpinBox*>("spnPeso")->setValue(gramas);
                d->findChild<QComboBox*>("cmbEstado")->setCurrentText(QString::fromUtf8(estado));
                d->accept();
            });
            QTest::mouseClick(janela.btCfg, Qt::LeftButton);
        };
        configurar(2000, "Estável");
        EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "02,000"; }));
        configurar(2000, "Sobrecarga");
        EXPECT_TRUE(EsperarAte([&] {
            return janela.StatusBar1->currentMessage() ==
                   QString::fromUtf8("Sobrecarga de Peso ou Alivio de Plataforma.");
        }));
        // Still empty after the second activation and both configurations, so the box caught below
        // can only come from cancelling.
        EXPECT_EQ(amb.Caixas.Textos(), std::vector<std::string>{});
        // Cancelar: a biblioteca responde falso e mostra o próprio erro numa caixa.
        QString erro;
        // The inner handler is registered before reject, because rejecting is what makes the
        // library open its error box.
        QuandoAbrir<QDialog>([&](QDialog* d) {
            QuandoAbrir<QMessageBox>([&](QMessageBox* caixa) {
                erro = caixa->text();
                caixa->accept();
            });
            d->reject();
        });
        QTest::mouseClick(janela.btCfg, Qt::LeftButton);
        EXPECT_EQ(erro, QString::fromUtf8("Configuração cancelada pelo operador."));
        configurar(-1, "Automático (oscila e assenta)"); // volta ao ciclo para os outros testes
        QTest::mouseClick(janela.Button1, Qt::LeftButton);
    }
    DefinirPastaDoPrograma("");
}
