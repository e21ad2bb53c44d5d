// O componente de balança e os drivers contra uma balança falsa num pty.
#include "protocol/ZelqBAL.h"
#include "device/ZelqDevice.h"
#include "platform/Erros.h"
#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALToledo.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace zelq;
using namespace zelq::teste;

namespace {

// The constructor body runs after the members are built, so the pty already exists when its name
// is given to bal. It names the port but does not open it: each test calls Ativar or LePeso when
// it wants the line open. Because pty is declared before bal, it is destroyed after it and
// outlives the open port.
struct Componente : ::testing::Test {
    explicit Componente(TZelqBALModelo modelo = TZelqBALModelo::balToledo) {
        bal.SetModelo(modelo);
        bal.SetPorta(pty.Nome());
        // The handler copies the response into eventos, so tests can count the notifications and
        // compare their contents after the reading has returned.
        bal.SetOnLePeso([this](double peso, const std::string& resposta) {
            eventos.push_back({peso, resposta});
        });
    }
    struct Evento {
        double peso;
        std::string resposta;
    };
    TAmbiente amb{','};
    TPty pty;
    TZelqBAL bal{nullptr};
    std::vector<Evento> eventos;
};

// With balNenhum the base driver is in place, and it implements neither LePeso nor LeSerial. These
// tests use it to follow the error paths.
struct ComponenteSemModelo : Componente {
    ComponenteSemModelo() : Componente(TZelqBALModelo::balNenhum) {}
};

} // namespace

// Nothing is activated here, so COM1 is only a default name and no device on the machine is
// touched.
TEST(ComponenteNovo, Criacao) {
    TZelqBAL bal(nullptr);
    EXPECT_EQ(bal.Device()->Name(), "ZelqDevice");
    EXPECT_TRUE(bal.Device()->IsSubComponent());
    EXPECT_EQ(bal.Porta(), "COM1");
    EXPECT_EQ(bal.Device()->Serial().DeadlockTimeout(), 1000);
    EXPECT_EQ(bal.Device()->Serial().MaxLineLength(), MaxLinhaBalanca);
    EXPECT_EQ(bal.Modelo(), TZelqBALModelo::balNenhum);
    EXPECT_EQ(bal.ModeloStr(), "Não Definida");
    EXPECT_EQ(bal.Intervalo(), 200);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.MonitorarBalanca());
}

// Two owners are refused: a component that is not a TZelqBAL, and null. The check therefore has to
// cope with a null owner before looking at its type.
TEST(ComponenteNovo, DriverSoNasceDeUmTZelqBAL) {
    TComponent outro(nullptr);
    for (TComponent* dono : {&outro, static_cast<TComponent*>(nullptr)}) {
        try {
            TZelqBALClass driver(dono);
            // FAIL returns from the test instead of throwing, so the catch below cannot swallow
            // it.
            FAIL();
        } catch (const EZelqErro& e) {
            EXPECT_STREQ(e.what(), "Essa Classe deve ser instanciada por TZelqBAL");
        }
    }
}

// The settings are given non-default values before the first change of model, so 9600 8N1 without
// handshake can only come from SetModelo. The port is not part of that reset: COM5 survives the
// six changes.
TEST(ComponenteNovo, TrocaDeModeloVoltaALinhaAosPadroes) {
    TZelqBAL bal(nullptr);
    bal.SetPorta("COM5");
    TZelqDevice* d = bal.Device();
    d->SetBaud(19200);
    d->SetData(7);
    d->SetParity(TZelqSerialParity::pEven);
    d->SetHandShake(TZelqHandShake::hsRTS_CTS);
    struct Caso {
        TZelqBALModelo modelo;
        const char* nome;
    } casos[] = {{TZelqBALModelo::balFilizola, "Filizola"},
                 {TZelqBALModelo::balToledo, "Toledo"},
                 {TZelqBALModelo::balToledo2180, "Toledo 2180"},
                 {TZelqBALModelo::balUrano, "Urano"},
                 {TZelqBALModelo::balLucasTec, "LucasTec"},
                 {TZelqBALModelo::balNenhum, "Não Definida"}};
    for (const auto& c : casos) {
        bal.SetModelo(c.modelo);
        EXPECT_EQ(bal.ModeloStr(), c.nome);
        EXPECT_EQ(d->Baud(), 9600);
        EXPECT_EQ(d->Data(), 8);
        EXPECT_EQ(d->Parity(), TZelqSerialParity::pNone);
        EXPECT_EQ(d->HandShake(), TZelqHandShake::hsNenhum);
        EXPECT_EQ(bal.Porta(), "COM5");
        // Makes the speed wrong again for the next pass. Without it, the next model would find the
        // 9600 left by this one and the check would pass even if nothing was reset.
        d->SetBaud(2400);
    }
}

// While active, the same model is accepted as a no-op and a different one throws. The driver
// pointer is compared to show that neither call replaced the driver, and the port must still be
// open afterwards.
TEST_F(Componente, ModeloAtivoSoMudaSeForOMesmo) {
    bal.Ativar();
    TZelqBALClass* driver = bal.BAL();
    bal.SetModelo(TZelqBALModelo::balToledo); // o mesmo: nada
    EXPECT_EQ(MensagemDoErro([&] { bal.SetModelo(TZelqBALModelo::balUrano); }),
              "Não é possível mudar o Modelo com ZelqBAL Ativo");
    EXPECT_EQ(bal.BAL(), driver);
    EXPECT_EQ(bal.Modelo(), TZelqBALModelo::balToledo);
    EXPECT_TRUE(bal.Device()->Serial().InstanceActive());
}

// On an inactive component LePeso opens the port, asks, reads and closes again, leaving Ativo
// false. The reading still stays in UltimoPesoLido and UltimaResposta, and the event fires once.
// The digits 01250 have no decimal point and count thousandths: 1250 / 1000 = 1.25.
TEST_F(Componente, LePesoNumComponenteInativoAbreLeFechaEAvisaUmaVez) {
    // The literal is split because a hex escape in C++ takes in the hex digits that follow it:
    // written as one piece, \x02 would swallow the 01250.
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 1.25);
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Serial().InstanceActive());
    EXPECT_DOUBLE_EQ(bal.UltimoPesoLido(), 1.25);
    EXPECT_EQ(bal.UltimaResposta(), "\x02"
                                    "01250\x03");
    ASSERT_EQ(eventos.size(), 1u);
    EXPECT_DOUBLE_EQ(eventos[0].peso, 1.25);
    // A single ENQ is what goes out for one reading, with no repeat.
    EXPECT_EQ(balanca.Recebido(), "\x05");
}

TEST_F(Componente, RespostasDaToledoPelaPorta) {
    struct Caso {
        std::string resposta;
        double esperado;
    } casos[] = {
        {"\x02"
         "01250\x03",
         1.25},
        {"\x02 1.250\x03", 1.25},
        {"01250\r", 1.25},
        {"\x02IIIII\x03", -1},
        {"\x02SSSSS\x03", -10},
        {"ab001250"
         "8"
         "xxxxxxxxxxxx",
         12.5},
    };
    bal.Ativar();
    for (const auto& c : casos) {
        // The fake scale lives for one pass only, so the next case is answered by its own scale
        // and not by this one. The port stays open across the cases.
        TBalancaFalsa balanca(pty, {c.resposta});
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), c.esperado) << c.resposta;
        EXPECT_EQ(bal.UltimaResposta(), c.resposta);
    }
    // A scale with no replies: the reading runs out its 100 ms and gives -9. UltimaResposta must
    // be empty then, not the reply of the previous case.
    TBalancaFalsa muda(pty);
    EXPECT_DOUBLE_EQ(bal.LePeso(100), -9);
    EXPECT_EQ(bal.UltimaResposta(), "");
}

// An explicit reading on a monitoring component must get its own reply, here 500 / 1000 = 0.5, and
// then leave both the activation and the monitoring as they were.
TEST_F(Componente, LePesoNumComponenteMonitorandoContinuaMonitorando) {
    TBalancaFalsa balanca(pty, {"\x02"
                                "00500\x03"});
    bal.Ativar();
    bal.SetMonitorarBalanca(true);
    EXPECT_TRUE(bal.Monitorando());
    EXPECT_DOUBLE_EQ(bal.LePeso(1000), 0.5);
    EXPECT_TRUE(bal.Ativo());
    EXPECT_TRUE(bal.Monitorando());
}

// The state has to be restored on the exception path too. It is tried from both starting points:
// inactive, where the port must end closed, and active with monitoring on, where both must remain.
// No event is sent for a reading that throws.
TEST_F(ComponenteSemModelo, LePesoSemModeloLancaERestauraTudo) {
    EXPECT_EQ(MensagemDoErro([&] { bal.LePeso(1000); }),
              "Função LePeso não implementada em: Não Definida");
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Serial().InstanceActive());
    EXPECT_TRUE(eventos.empty());
    bal.Ativar();
    bal.SetMonitorarBalanca(true);
    EXPECT_THROW(bal.LePeso(1000), EZelqErro);
    EXPECT_TRUE(bal.Ativo());
    EXPECT_TRUE(bal.Monitorando());
}

// Monitoring runs only when it was requested, the component is active and the interval is above
// zero. An interval of 0 or -5 is stored as given but stops it.
TEST_F(Componente, RegraDoIntervalo) {
    bal.SetMonitorarBalanca(true);
    EXPECT_FALSE(bal.Monitorando()); // inativo
    bal.Ativar();
    EXPECT_TRUE(bal.Monitorando());
    for (int v : {0, -5}) {
        bal.SetIntervalo(v);
        EXPECT_EQ(bal.Intervalo(), v);
        EXPECT_FALSE(bal.Monitorando());
    }
    // A positive interval restarts the monitoring without another SetMonitorarBalanca, since the
    // request itself was kept.
    bal.SetIntervalo(200);
    EXPECT_TRUE(bal.Monitorando());
    bal.Desativar();
    EXPECT_FALSE(bal.Monitorando());
}

TEST_F(Componente, MonitoracaoLeOQueABalancaMandaSozinha) {
    bal.SetIntervalo(20);
    bal.Ativar();
    bal.SetMonitorarBalanca(true);
    EsperarTiques(4, 20); // quatro intervalos sem bytes: nada de evento
    EXPECT_TRUE(eventos.empty());
    EXPECT_TRUE(bal.Monitorando());
    pty.Escrever("\x02"
                 "02000\x03");
    ASSERT_TRUE(EsperarAte([&] { return !eventos.empty(); }));
    EXPECT_DOUBLE_EQ(eventos[0].peso, 2.0);
    EXPECT_TRUE(bal.Monitorando());
    EXPECT_TRUE(pty.LerAteSilencio(30).empty()); // monitorar não pede nada
}

// An error inside a timer tick has no caller to catch it, so it goes to a message box. The timer
// must stop as well, or the same box would come back every 20 ms.
TEST_F(ComponenteSemModelo, MonitoracaoDoDriverBaseParaOTemporizadorERelata) {
    bal.SetIntervalo(20);
    bal.Ativar();
    bal.SetMonitorarBalanca(true);
    // One pending byte gives the tick something to read, which takes it as far as LeSerial.
    pty.Escrever("x");
    ASSERT_TRUE(EsperarAte([&] { return !amb.Caixas.Mensagens.empty(); }));
    EXPECT_EQ(amb.Caixas.Mensagens[0].Texto,
              "Procedure LeSerial não implementada em: Não Definida");
    EXPECT_FALSE(bal.Monitorando());
}

TEST_F(Componente, BalancaQueDesligaNoMeioDaLeituraDaMenosNove) {
    bal.Ativar();
    {
        // Waiting for one byte places the cut after the request and before the reply. The jthread
        // joins at the end of the block, so the master is closed before the checks that follow.
        std::jthread desliga([&] {
            pty.Ler(1); // recebe o ENQ e some, como um adaptador USB retirado
            pty.FecharMestre();
        });
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), -9);
    }
    EXPECT_EQ(bal.FalhaDaPorta(), "Communication error 5: Input/output error");
    // O pty não volta: a reabertura falha e a leitura segue sendo -9, sem lançar.
    EXPECT_DOUBLE_EQ(bal.LePeso(200), -9);
    // Only the prefix is compared, because the rest depends on how the reopening failed. Searching
    // backwards from position 0 is a starts-with test.
    EXPECT_NE(bal.FalhaDaPorta().rfind("Communication error", 0), std::string::npos)
        << bal.FalhaDaPorta();
    EXPECT_FALSE(bal.Device()->Serial().InstanceActive());
    ASSERT_FALSE(eventos.empty());
    EXPECT_DOUBLE_EQ(eventos.back().peso, -9);
    // Desativar also clears the stored failure, so a later activation does not begin with an old
    // message.
    bal.Desativar();
    EXPECT_EQ(bal.FalhaDaPorta(), "");
    EXPECT_FALSE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Serial().InstanceActive());
}

namespace {

// COM1 apontando (pelo link <config>/zelq/com1) para um pty que o teste troca,
// como um adaptador retirado e posto de novo ou o zelq-sim reiniciado.
struct PortaQueVolta : ::testing::Test {
    // The link is made before the port is named, so COM1 already leads to the pty when a test
    // activates. The pty exists by then through its member initializer.
    PortaQueVolta() {
        Religar();
        bal.SetModelo(TZelqBALModelo::balToledo);
        bal.SetPorta("COM1");
    }
    void Religar() { amb.LigarCom(1, pty->Dispositivo()); }
    TAmbiente amb{','};
    // Held by pointer so a test can put another pty in its place while bal stays the same object.
    std::unique_ptr<TPty> pty = std::make_unique<TPty>();
    TZelqBAL bal{nullptr};
};

} // namespace

TEST_F(PortaQueVolta, LeituraVoltaSozinhaQuandoOLinkApontaParaUmaPortaNova) {
    bal.Ativar();
    {
        TBalancaFalsa escala(*pty, {"\x02"
                                    "01250\x03"});
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), 1.25);
    }
    pty->FecharMestre();
    EXPECT_DOUBLE_EQ(bal.LePeso(300), -9);
    EXPECT_FALSE(bal.FalhaDaPorta().empty());
    EXPECT_DOUBLE_EQ(bal.LePeso(300), -9); // o link ainda aponta para o pty que sumiu
    pty = std::make_unique<TPty>();
    TBalancaFalsa escala(*pty, {"\x02"
                                "02000\x03"});
    Religar();
    double lido = -9;
    // A failed attempt returns -9, so any value from zero up means a real reading. The reading is
    // repeated because one call may find the port still lost; the limit is 10 s.
    ASSERT_TRUE(EsperarAte(
        [&] {
            lido = bal.LePeso(300);
            return lido >= 0;
        },
        10000));
    EXPECT_DOUBLE_EQ(lido, 2);
    EXPECT_EQ(bal.FalhaDaPorta(), "");
    EXPECT_EQ(bal.Device()->Serial().Dispositivo(), pty->Dispositivo());
    EXPECT_EQ(escala.Pedidos(), 1); // a leitura só pede depois de reabrir
}

// Here the old pty gives no I/O error, only silence. The timeouts alone have to lead the component
// to look at the link again and move to the device it now names.
TEST_F(PortaQueVolta, LinkTrocadoComAPortaAntigaMudaLevaAPortaNova) {
    bal.Ativar();
    TPty novo;
    TBalancaFalsa escala(novo, {"\x02"
                                "00500\x03"});
    amb.LigarCom(1, novo.Dispositivo()); // o antigo continua aberto, mas calado
    double lido = -9;
    ASSERT_TRUE(EsperarAte(
        [&] {
            lido = bal.LePeso(200);
            return lido >= 0;
        },
        10000));
    EXPECT_DOUBLE_EQ(lido, 0.5);
    EXPECT_EQ(bal.Device()->Serial().Dispositivo(), novo.Dispositivo());
}

// O adaptador sai e o link fica: a falha diz o link, o alvo que sumiu e o que
// fazer, não que se crie um link que já existe.
TEST_F(PortaQueVolta, PerdaComOLinkNoLugarDizOAlvoQueSumiu) {
    bal.Ativar();
    // The path is kept now because the expected message must name the device after it is gone.
    const std::string perdido = pty->Dispositivo();
    pty->FecharMestre();
    const std::string esperado =
        "O link " + amb.Pasta() + "/zelq/com1 leva a " + perdido + ", que não existe";
    ASSERT_TRUE(EsperarAte(
        [&] {
            bal.LePeso(200);
            return bal.FalhaDaPorta().find(esperado) != std::string::npos;
        },
        10000))
        << bal.FalhaDaPorta();
    EXPECT_EQ(bal.FalhaDaPorta().find("ln -s"), std::string::npos) << bal.FalhaDaPorta();
}

// O link some junto com o adaptador: o nome passa a levar a outro lugar (aqui um
// ttyS que não existe; numa máquina de verdade, o console), e a recusa de lá não
// esconde qual dispositivo se perdeu.
TEST(PortaSemLink, LinkQueSomeNaoEscondeODispositivoPerdido) {
    TAmbiente amb{','};
    auto pty = std::make_unique<TPty>();
    const std::string perdido = pty->Dispositivo();
    // Without a link, COMn falls back to ttyS(n-1), so COM200 leads to /dev/ttyS199.
    amb.LigarCom(200, perdido);
    TZelqBAL bal{nullptr};
    bal.SetModelo(TZelqBALModelo::balToledo);
    bal.SetPorta("COM200");
    bal.Ativar();
    // The link goes before the pty is closed, so the first attempt to reopen already finds no
    // link.
    std::filesystem::remove(amb.Pasta() + "/zelq/com200");
    pty->FecharMestre();
    const std::string esperado = "O dispositivo " + perdido +
                                 " da porta COM200 sumiu, e COM200 agora leva a /dev/ttyS199: "
                                 "Communication error 2:";
    ASSERT_TRUE(EsperarAte(
        [&] {
            bal.LePeso(200);
            return bal.FalhaDaPorta().rfind(esperado, 0) == 0;
        },
        10000))
        << bal.FalhaDaPorta();
}

TEST_F(PortaQueVolta, MonitoracaoAvisaAPerdaUmaVezEVoltaAOuvir) {
    std::vector<double> leituras;
    bal.SetOnLePeso([&](double peso, const std::string&) { leituras.push_back(peso); });
    bal.Ativar();
    bal.SetMonitorarBalanca(true);
    pty->FecharMestre();
    ASSERT_TRUE(EsperarAte([&] { return !leituras.empty(); }));
    EXPECT_DOUBLE_EQ(leituras.back(), -9);
    pty = std::make_unique<TPty>();
    Religar();
    // The return of the port raises no event, so the emptied FalhaDaPorta is the sign to wait for.
    // Only then is the frame written, when there is an open port to receive it.
    ASSERT_TRUE(EsperarAte([&] { return bal.FalhaDaPorta().empty(); }, 10000));
    EXPECT_EQ(leituras.size(), 1u); // as tentativas não viram leituras
    pty->Escrever("\x02"
                  "00750\x03");
    ASSERT_TRUE(EsperarAte([&] { return leituras.size() == 2; }));
    EXPECT_DOUBLE_EQ(leituras.back(), 0.75);
}

// An empty port name lets the component become active with nothing open. The reading then throws
// instead of giving the -9 of a port that was lost.
TEST(ComponenteSemPorta, PortaVaziaAtivaSemAbrirELeituraFalha) {
    TAmbiente amb;
    TZelqBAL bal(nullptr);
    bal.SetModelo(TZelqBALModelo::balToledo);
    bal.SetPorta("");
    bal.Ativar();
    EXPECT_TRUE(bal.Ativo());
    EXPECT_FALSE(bal.Device()->Serial().InstanceActive());
    EXPECT_ANY_THROW(bal.LePeso(100));
    bal.Desativar();
}

// The first name is an ordinary file with contents, so opening it for writing or sending a request
// to it would show in the final comparison.
TEST(ComponenteSemPorta, NomeQueNaoEPortaSerialERecusadoSemTocarEmNada) {
    TAmbiente amb;
    const std::string arquivo = amb.Pasta() + "/vendas.csv";
    GravarArquivo(arquivo, "dados do caixa\n");
    // "COM5X" começa como uma COM, mas no Windows é um arquivo da pasta atual.
    for (const std::string& porta : {arquivo, std::string("LPT1"), std::string("SAIDA.TXT"),
                                     std::string("COM5X"), std::string("COM1.TXT")}) {
        SCOPED_TRACE(porta);
        TZelqBAL bal(nullptr);
        bal.SetModelo(TZelqBALModelo::balToledo);
        bal.SetPorta(porta);
        const std::string erro = MensagemDoErro([&] { bal.Ativar(); });
        EXPECT_NE(erro.find("\"" + bal.Porta() + "\" não é uma porta serial"), std::string::npos)
            << erro;
        EXPECT_FALSE(bal.Ativo());
    }
    EXPECT_EQ(LerArquivo(arquivo), "dados do caixa\n");
}

// LePeso inside the handler fires the handler again; releu ends that inner call at once and
// prevents endless recursion. The second reply, 02500, differs from the first so that a string
// shared with the driver would be seen to change.
TEST_F(Componente, EventoRecebeValoresQueNaoMudamSobOTratador) {
    TBalancaFalsa escala(pty, {"\x02"
                               "01250\x03",
                               "\x02"
                               "02500\x03"});
    bool releu = false;
    bal.SetOnLePeso([&](double peso, const std::string& resposta) {
        if (releu)
            return;
        releu = true;
        const std::string antes = resposta;
        bal.LePeso(1000); // ler de novo dentro do tratador não muda o que ele recebeu
        EXPECT_EQ(resposta, antes);
        EXPECT_DOUBLE_EQ(peso, 1.25);
        // Trocar o modelo apaga o driver: a resposta recebida continua válida (ASan).
        bal.Desativar();
        bal.SetModelo(TZelqBALModelo::balUrano);
        EXPECT_EQ(resposta, antes);
    });
    bal.LePeso(1000);
    // The checks sit inside the handler, so this confirms that it ran at all.
    EXPECT_TRUE(releu);
}
