// O zelq-servidor publicando no broker da loja: um mosquitto de verdade, a
// balança do zelq-sim e o zelq-servidor como o caixa roda.
#include "tests/support/Ambiente.h"
#include "tests/support/AnuncioDoServidor.h"
#include "tests/support/BrokerMqtt.h"
#include "tests/support/ClienteHttp.h"
#include "tests/support/Pty.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

using namespace zelq::teste;

namespace {

const QString Bin = ZELQ_BIN_DIR;
const std::string Topico = "zelq/loja1/cx1/";

struct Mqtt : ::testing::Test {
    Mqtt() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(amb.Pasta()));
        env.insert("LC_ALL", "C.UTF-8");
        sim.setProcessEnvironment(env);
        srv.setProcessEnvironment(env);
    }
    ~Mqtt() override {
        Parar(srv);
        Parar(sim);
    }
    static void Parar(QProcess& p) {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            p.waitForFinished(10000);
        }
    }

    // A Toledo do simulador em COM1 (roteiro dado, ou 1,25 kg parado).
    void Balanca(const std::string& roteiro = "") {
        QStringList args{"--modelo", "toledo", "--instantaneo"};
        if (!roteiro.empty()) {
            GravarArquivo(amb.Pasta() + "/roteiro", roteiro);
            args << "--roteiro" << QString::fromStdString(amb.Pasta() + "/roteiro");
        }
        sim.start(Bin + "/zelq-sim", args);
        ASSERT_TRUE(sim.waitForStarted());
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        const std::string linha = sim.readLine().trimmed().toStdString();
        amb.LigarCom(1, "/dev/" + linha.substr(10));
    }
    // O ZELQ.INI com a balança em COM1 e a seção [MQTT] dada.
    void Configurar(const std::string& mqtt) {
        amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\n[MQTT]\n" + mqtt);
    }
    // Sobe o servidor (de novo, se já subiu) e espera ele dizer onde escuta.
    void Servir() {
        erros.clear();
        srv.start(Bin + "/zelq-servidor", {"--escutar", "127.0.0.1:0", "--timeout", "300"});
        ASSERT_TRUE(srv.waitForStarted());
        porta = EsperarAnuncio(srv, erros);
        ASSERT_NE(porta, 0) << erros;
    }
    std::string Saude() { return PedirHttp(porta, "GET", "/saude").corpo; }
    uint64_t Leituras() {
        const auto m =
            QRegularExpression(R"("leituras":(\d+))").match(QString::fromStdString(Saude()));
        return m.hasMatch() ? m.captured(1).toULongLong() : 0;
    }
    void LerErros() {
        srv.waitForReadyRead(20);
        erros += srv.readAllStandardError().toStdString();
    }

    TAmbiente amb;
    QProcess sim, srv;
    std::string erros;
    uint16_t porta = 0;
};

} // namespace

// A leitura vai retida quando o peso muda e de novo só no batimento; uma balança
// parada lida vinte vezes por segundo não vira vinte mensagens.
TEST_F(Mqtt, LeituraNaMudancaENoBatimentoNuncaUmaPorLeitura) {
    TBrokerMqtt broker;
    Balanca();
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\nINTERVALO=3\n");
    TAssinante assinante(broker.Porta(), Topico + "#");
    Servir();
    TMensagemMqtt primeira;
    ASSERT_TRUE(assinante.Esperar(
        [](const TMensagemMqtt& m) { return m.topico == Topico + "leitura"; }, 10000, &primeira))
        << erros;
    EXPECT_NE(primeira.corpo.find(R"({"peso":1.25,)"), std::string::npos) << primeira.corpo;
    EXPECT_NE(primeira.corpo.find(R"("estado":"sbEstavel")"), std::string::npos);
    EXPECT_NE(primeira.corpo.find(R"("execucao":")"), std::string::npos);
    const uint64_t antes = Leituras();
    // Dezenas de leituras do mesmo peso, e nenhuma mensagem nova antes do batimento.
    ASSERT_TRUE(EsperarAte([&] { return Leituras() >= antes + 20; }, 10000));
    EXPECT_EQ(assinante.Do(Topico + "leitura").size(), 1u);
    ASSERT_TRUE(EsperarAte([&] { return assinante.Do(Topico + "leitura").size() >= 2; }, 10000))
        << "o batimento";
    EXPECT_EQ(assinante.Do(Topico + "leitura").size(), 2u);

    // Quem assina depois recebe as retidas: a leitura, online e a saúde.
    TAssinante depois(broker.Porta(), Topico + "#");
    ASSERT_TRUE(
        depois.Esperar([](const TMensagemMqtt& m) { return m.topico == Topico + "saude"; }, 5000));
    std::map<std::string, TMensagemMqtt> retidas;
    for (const auto& m : depois.Mensagens())
        retidas[m.topico] = m;
    EXPECT_TRUE(retidas[Topico + "leitura"].retida);
    EXPECT_EQ(retidas[Topico + "estado"].corpo, "online");
    EXPECT_TRUE(retidas[Topico + "estado"].retida);
    EXPECT_NE(retidas[Topico + "saude"].corpo.find(R"("porta":"COM1",)"), std::string::npos);
    EXPECT_TRUE(retidas[Topico + "saude"].retida);
    // O /saude diz onde publica, sem senha nenhuma.
    EXPECT_NE(Saude().find(
                  R"("mqtt":{"servidor":")" + broker.Url() +
                  R"(","topico":"zelq/loja1/cx1/","conectado":true,"descartadas":0,"erro":null})"),
              std::string::npos)
        << Saude();
}

// Cada mudança de peso é uma mensagem; um item vendido vai em .../item, não retido.
TEST_F(Mqtt, MudancasEItemVendido) {
    TBrokerMqtt broker;
    Balanca(Quadros("01250", 30) + Quadros("00000", 30) + Quadros("02500", 30) +
            Quadros("00000", 30));
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\n");
    TAssinante assinante(broker.Porta(), Topico + "#");
    Servir();
    for (const char* peso : {R"({"peso":1.25,)", R"({"peso":0,)", R"({"peso":2.5,)"})
        ASSERT_TRUE(assinante.Esperar(
            [&](const TMensagemMqtt& m) {
                return m.topico == Topico + "leitura" && m.corpo.find(peso) != std::string::npos;
            },
            15000))
            << peso;
    // Poucas mensagens de leitura (as mudanças), não uma por leitura.
    EXPECT_LE(assinante.Do(Topico + "leitura").size(), 8u);
    const TRespostaHttp item =
        PedirHttp(porta, "GET", "/peso?estavel=1&depois=ultima&espera=10000");
    ASSERT_EQ(item.codigo, 200) << item.corpo;
    TMensagemMqtt vendido;
    ASSERT_TRUE(assinante.Esperar(
        [](const TMensagemMqtt& m) { return m.topico == Topico + "item"; }, 5000, &vendido));
    EXPECT_FALSE(vendido.retida);
    const auto numero =
        QRegularExpression(R"("leitura":(\d+))").match(QString::fromStdString(item.corpo));
    ASSERT_TRUE(numero.hasMatch());
    EXPECT_NE(vendido.corpo.find("\"leitura\":" + numero.captured(1).toStdString() + ","),
              std::string::npos)
        << vendido.corpo << " / " << item.corpo;
}

// Morto com SIGKILL: o broker publica o testamento (offline). Parado com SIGTERM:
// o próprio servidor publica offline antes de sair.
TEST_F(Mqtt, OfflinePeloTestamentoEAoParar) {
    TBrokerMqtt broker;
    Balanca();
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\n");
    TAssinante assinante(broker.Porta(), Topico + "estado");
    // O n-ésimo estado publicado (a assinatura veio antes de tudo: nada retido).
    const auto estado = [&](size_t n) {
        EsperarAte([&] { return assinante.Do(Topico + "estado").size() >= n; }, 10000);
        const auto estados = assinante.Do(Topico + "estado");
        return estados.size() >= n ? estados[n - 1].corpo : "(nada)";
    };
    Servir();
    ASSERT_EQ(estado(1), "online");
    ::kill(static_cast<pid_t>(srv.processId()), SIGKILL);
    srv.waitForFinished(5000);
    ASSERT_EQ(estado(2), "offline") << "o testamento";
    Servir();
    ASSERT_EQ(estado(3), "online");
    srv.terminate();
    ASSERT_TRUE(srv.waitForFinished(10000));
    EXPECT_EQ(srv.exitCode(), 0);
    ASSERT_EQ(estado(4), "offline") << "o fim limpo";
}

// O broker fora do ar por 10 s: a balança segue lida e o /peso responde na hora;
// ao voltar, o estado de agora é publicado (online e a leitura).
TEST_F(Mqtt, BrokerForaDoArNaoAtrasaALeitura) {
    TBrokerMqtt broker;
    Balanca();
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\n");
    Servir();
    ASSERT_TRUE(EsperarAte([&] { return Saude().find(R"("conectado":true)") != std::string::npos; },
                           10000));
    broker.Parar();
    const uint64_t antes = Leituras();
    // Dez segundos de pedidos: cada /peso responde, e as leituras seguem contando.
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int respostas = 0;
    while (std::chrono::steady_clock::now() < fim) {
        const TRespostaHttp r = PedirHttp(porta, "GET", "/peso");
        EXPECT_EQ(r.codigo, 200);
        respostas += r.codigo == 200;
        EsperarTiques(1, 100);
    }
    EXPECT_GE(respostas, 20);
    EXPECT_GE(Leituras(), antes + 50) << "a leitura parou com o broker fora";
    EXPECT_NE(Saude().find(R"("conectado":false)"), std::string::npos) << Saude();
    broker.Iniciar();
    TAssinante assinante(broker.Porta(), Topico + "#");
    ASSERT_TRUE(
        assinante.Esperar([](const TMensagemMqtt& m) { return m.corpo == "online"; }, 70000));
    ASSERT_TRUE(assinante.Esperar(
        [](const TMensagemMqtt& m) { return m.topico == Topico + "leitura"; }, 5000));
    LerErros();
    EXPECT_NE(erros.find("MQTT mqtt://127.0.0.1:" + std::to_string(broker.Porta()) + ": "),
              std::string::npos)
        << erros;
}

// Senha errada: dito uma vez no diário e no /saude, nunca em laço; a senha nunca
// aparece. Com a certa, conecta.
TEST_F(Mqtt, SenhaErradaDitaUmaVez) {
    TBrokerMqtt broker(std::vector<std::pair<std::string, std::string>>{{"caixa", "certa"}});
    Balanca();
    GravarArquivo(amb.Pasta() + "/senha", "errada-secreta\n");
    Configurar("SERVIDOR=" + broker.Url() +
               "\nLOJA=loja1\nCAIXA=cx1\nUSUARIO=caixa\n"
               "SENHA_ARQUIVO=" +
               amb.Pasta() + "/senha\n");
    Servir();
    // Tentativas em 0, 1, 3 e 7 s: pelo menos três recusas.
    EsperarTiques(40, 200);
    LerErros();
    const std::string recusa =
        "o broker não autoriza este cliente (confira USUARIO e SENHA_ARQUIVO)";
    const size_t primeira = erros.find(recusa);
    ASSERT_NE(primeira, std::string::npos) << erros;
    EXPECT_EQ(erros.find(recusa, primeira + 1), std::string::npos) << erros;
    EXPECT_NE(Saude().find(R"("conectado":false,"descartadas":0,"erro":")" + recusa),
              std::string::npos)
        << Saude();
    EXPECT_EQ(erros.find("errada-secreta"), std::string::npos);
    EXPECT_EQ(Saude().find("errada-secreta"), std::string::npos);
    EXPECT_EQ(amb.LerIni().find("errada-secreta"), std::string::npos);

    // Com a senha certa, conecta e diz.
    Mqtt::Parar(srv);
    GravarArquivo(amb.Pasta() + "/senha", "certa\n");
    Servir();
    ASSERT_TRUE(
        EsperarAte([&] { return Saude().find(R"("conectado":true)") != std::string::npos; }, 10000))
        << Saude();
    LerErros();
    EXPECT_NE(erros.find("MQTT: conectado a " + broker.Url()), std::string::npos) << erros;
}

// DESCOBERTA=1: a configuração do Home Assistant, retida, com a disponibilidade e
// o aparelho do caixa.
TEST_F(Mqtt, DescobertaDoHomeAssistant) {
    TBrokerMqtt broker;
    Balanca();
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\nDESCOBERTA=1\n");
    Servir();
    ASSERT_TRUE(EsperarAte([&] { return Saude().find(R"("conectado":true)") != std::string::npos; },
                           10000));
    TAssinante assinante(broker.Porta(), "homeassistant/#");
    TMensagemMqtt config;
    ASSERT_TRUE(assinante.Esperar([](const TMensagemMqtt&) { return true; }, 5000, &config));
    EXPECT_EQ(config.topico, "homeassistant/sensor/zelq_loja1_cx1/peso/config");
    EXPECT_TRUE(config.retida);
    for (const char* trecho :
         {R"("unique_id":"zelq_loja1_cx1_peso")", R"("state_topic":"zelq/loja1/cx1/leitura")",
          R"("unit_of_measurement":"kg")", R"("device_class":"weight")",
          R"("availability_topic":"zelq/loja1/cx1/estado")", R"("payload_available":"online")",
          R"("payload_not_available":"offline")",
          R"j("device":{"identifiers":["zelq_loja1_cx1"],"name":"Balança cx1 (loja1)")j"})
        EXPECT_NE(config.corpo.find(trecho), std::string::npos) << trecho << "\n" << config.corpo;
}

// mqtts://: o certificado do broker é conferido com a CA dada; com outra CA, o
// servidor não conecta e diz que o TLS falhou.
TEST_F(Mqtt, TlsConfereOCertificadoDoBroker) {
    TBrokerMqtt broker({}, true);
    Balanca();
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\nCA=" + broker.OutraCa() +
               "\n");
    Servir();
    ASSERT_TRUE(EsperarAte(
        [&] { return Saude().find(R"("erro":"o TLS com o broker falhou)") != std::string::npos; },
        10000))
        << Saude();
    EXPECT_NE(Saude().find(R"("conectado":false)"), std::string::npos);
    Mqtt::Parar(srv);
    Configurar("SERVIDOR=" + broker.Url() + "\nLOJA=loja1\nCAIXA=cx1\nCA=" + broker.Ca() + "\n");
    Servir();
    ASSERT_TRUE(
        EsperarAte([&] { return Saude().find(R"("conectado":true)") != std::string::npos; }, 10000))
        << Saude();
}

// O que não vale em [MQTT] é recusado na partida, dizendo por quê.
TEST_F(Mqtt, ConfiguracaoRecusadaNaPartida) {
    struct Caso {
        std::string mqtt, erro;
    } casos[] = {
        {"SERVIDOR=http://broker:1883\n", "não é mqtt://host[:porta] nem mqtts://host[:porta]"},
        {"SERVIDOR=mqtt://broker:99999\n", "não é mqtt://host[:porta]"},
        {"SERVIDOR=mqtt://127.0.0.1:1883\nUSUARIO=u\nSENHA_ARQUIVO=/nao/existe\n",
         "de SENHA_ARQUIVO não existe ou não tem a senha"},
    };
    Balanca();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mqtt);
        Configurar(c.mqtt);
        QProcess p;
        p.setProcessEnvironment(srv.processEnvironment());
        p.start(Bin + "/zelq-servidor", {"--escutar", "127.0.0.1:0"});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 1);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.erro), std::string::npos) << err;
    }
}
