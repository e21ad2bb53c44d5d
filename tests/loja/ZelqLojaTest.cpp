// O zelq-loja como a loja o roda: um mosquitto de verdade, caixas do zelq-servidor
// sobre balanças do zelq-sim e publicadores simples, o programa pelo HTTP e a
// página num Chromium de verdade.
#include "tests/support/Ambiente.h"
#include "tests/support/AnuncioDoServidor.h"
#include "tests/support/BrokerMqtt.h"
#include "tests/support/Chromium.h"
#include "tests/support/ClienteHttp.h"
#include "tests/support/Pty.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

using namespace zelq::teste;

namespace {

const QString Bin = ZELQ_BIN_DIR;
const std::string Loja = "loja-t";
// Built from Loja, which must stay above it: globals of one file are initialised in the order they
// are written.
const std::string Prefixo = "zelq/" + Loja + "/";

// Um cliente do broker no próprio teste: publica na hora, sem um processo por
// mensagem, e sem thread (a rede roda aqui até o broker confirmar cada uma).
class TPublicador {
public:
    // The client gets no id, which the library accepts only with a clean session, the true in the
    // second argument. this is handed over as user data so that the callback can find the object.
    explicit TPublicador(uint16_t porta) {
        mosquitto_lib_init();
        fMosq = mosquitto_new(nullptr, true, this);
        // The library takes a plain C function pointer, so the lambda captures nothing and
        // recovers the object from eu. It runs inside mosquitto_loop, on the test's own thread,
        // which is why the counters need no lock.
        mosquitto_publish_callback_set(fMosq, [](mosquitto*, void* eu, int) {
            ++static_cast<TPublicador*>(eu)->fConfirmadas;
        });
        // True means the connect call succeeded. The broker's reply is read later, when Publicar
        // runs the loop.
        fConectado = fMosq && mosquitto_connect(fMosq, "127.0.0.1", porta, 30) == MOSQ_ERR_SUCCESS;
    }
    ~TPublicador() {
        if (fMosq) {
            mosquitto_disconnect(fMosq);
            mosquitto_destroy(fMosq);
        }
    }
    bool Conectado() const { return fConectado; }
    // Sends with QoS 1, so the broker confirms the message, and runs the network until the
    // confirmations match the sends. When it returns in the normal case the broker has the
    // message, so successive calls arrive in order.
    void Publicar(const std::string& topico, const std::string& corpo, bool retida = false) {
        ++fEnviadas;
        mosquitto_publish(fMosq, nullptr, topico.c_str(), static_cast<int>(corpo.size()),
                          corpo.data(), 1, retida);
        // Limits the wait to 5 s. On this deadline or a network error the method returns without
        // reporting it, and the problem shows up in whatever the test waits for next.
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (fConfirmadas < fEnviadas && std::chrono::steady_clock::now() < prazo)
            if (mosquitto_loop(fMosq, 10, 1) != MOSQ_ERR_SUCCESS)
                break;
    }
    // Um caixa inteiro, como o zelq-servidor publicaria.
    void Caixa(const std::string& nome, double peso, const std::string& estado = "sbEstavel",
               bool aberta = true) {
        // All three messages are retained, so a store that subscribes later still gets them.
        Publicar(Prefixo + nome + "/estado", "online", true);
        // The interval of 10 s gives the box about 30 s of silence before it counts as late. With
        // aberta false the box is expected at "Sem balança", even though a reading follows.
        Publicar(Prefixo + nome + "/saude",
                 std::string("{\"porta\":\"COM1\",\"aberta\":") + (aberta ? "true" : "false") +
                     ",\"leituras\":10,\"falhas\":0,\"intervalo\":10}",
                 true);
        Publicar(Prefixo + nome + "/leitura", Leitura(peso, estado), true);
    }
    static std::string Leitura(double peso, const std::string& estado = "sbEstavel") {
        // QString::number uses a dot whatever the locale, as JSON requires, and three decimals:
        // 0.75 goes out as 0.750. The state is not escaped.
        return "{\"peso\":" + QString::number(peso, 'f', 3).toStdString() + ",\"estado\":\"" +
               estado + "\",\"status\":\"\",\"modelo\":\"Toledo\",\"leitura\":1}";
    }

private:
    mosquitto* fMosq = nullptr;
    bool fConectado = false;
    // Sends and confirmations since the connection was made; Publicar waits until the second
    // catches up with the first.
    int fEnviadas = 0, fConfirmadas = 0;
};

// Um caixa de verdade: o zelq-sim como balança Toledo e o zelq-servidor
// publicando no broker, cada um com o seu ZELQ.INI (--ini) e o com1 ao lado.
struct TCaixaDeVerdade {
    // Declared first, so it is destroyed last, after the processes that use the files in it.
    TPastaTemporaria pasta;
    QProcess sim, srv;
    std::string erros;
    // Stays 0 if a step of the constructor fails. A constructor cannot use ASSERT, so the tests
    // check porta right after building the box and print erros.
    uint16_t porta = 0;

    // The steps depend on each other: the simulator must announce its terminal before com1 can
    // link to it, and the link and the INI must exist before the server that uses them starts.
    TCaixaDeVerdade(const std::string& nome, const std::string& url,
                    const std::string& roteiro = "") {
        auto env = QProcessEnvironment::systemEnvironment();
        // Points the per-user configuration folder at the temporary one, so both programs look
        // there and not in the home of whoever runs the tests.
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(pasta.Caminho()));
        env.insert("LC_ALL", "C.UTF-8");
        sim.setProcessEnvironment(env);
        srv.setProcessEnvironment(env);
        QStringList args{"--modelo", "toledo", "--instantaneo"};
        // Without a script the simulator runs on its own defaults; real-2 is started that way.
        if (!roteiro.empty()) {
            GravarArquivo(pasta.Caminho() + "/roteiro", roteiro);
            args << "--roteiro" << QString::fromStdString(pasta.Caminho() + "/roteiro");
        }
        sim.start(Bin + "/zelq-sim", args);
        if (!sim.waitForStarted() || !sim.waitForReadyRead(5000))
            return;
        // The device name starts after the first ten characters of the simulator's first line, so
        // a change in that line's wording breaks the link made next.
        const std::string linha = sim.readLine().trimmed().toStdString();
        std::filesystem::create_symlink("/dev/" + linha.substr(10), pasta.Caminho() + "/com1");
        const std::string ini = pasta.Caminho() + "/ZELQ.INI";
        // The interval of 2 s is checked later in the box's detail, and the store name has to
        // equal the one in Prefixo for the topics to meet.
        GravarArquivo(ini, "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\n[MQTT]\nSERVIDOR=" + url +
                               "\nLOJA=" + Loja + "\nCAIXA=" + nome + "\nINTERVALO=2\n");
        // Port 0 lets the system pick a free one, so several servers can run at once; the real
        // number is read from the server's announcement.
        srv.start(Bin + "/zelq-servidor", {"--ini", QString::fromStdString(ini), "--escutar",
                                           "127.0.0.1:0", "--timeout", "300"});
        if (srv.waitForStarted())
            porta = EsperarAnuncio(srv, erros);
    }
    ~TCaixaDeVerdade() {
        // The server is stopped before the simulator, so it does not spend its last moments with
        // its scale gone.
        for (QProcess* p : {&srv, &sim})
            if (p->state() != QProcess::NotRunning) {
                // terminate sends SIGTERM, which lets the program close by itself, within 10 s. A
                // server the test has already killed is not running and is skipped.
                p->terminate();
                p->waitForFinished(10000);
            }
    }
};

struct ZelqLoja : ::testing::Test {
    // This body runs before the members are destroyed, so the broker and the folder are still
    // there while zelq-loja shuts down.
    ~ZelqLoja() override {
        if (loja.state() != QProcess::NotRunning) {
            loja.terminate();
            loja.waitForFinished(10000);
        }
    }

    // Sobe o zelq-loja no broker do teste e espera ele assinar.
    void Subir(QStringList extras = {}) {
        QStringList args{"--mqtt", QString::fromStdString(broker.Url()),
                         "--loja", QString::fromStdString(Loja),
                         "--ini",  QString::fromStdString(pasta.Caminho() + "/ZELQ.INI")};
        // A test may bring its own address in extras; otherwise the store listens on loopback, on
        // a port the system picks.
        if (!extras.contains("--escutar"))
            args << "--escutar"
                 << "127.0.0.1:0";
        loja.start(Bin + "/zelq-loja", args + extras);
        ASSERT_TRUE(loja.waitForStarted());
        porta = EsperarAnuncio(loja, erros);
        ASSERT_NE(porta, 0) << erros;
        // The port is announced separately from the broker connection, so the test polls until the
        // API says it is connected. The request goes through Api, so a test with a token must fill
        // credenciais before calling Subir.
        ASSERT_TRUE(EsperarAte([&] {
            return Api("/api/caixas").value("broker").toObject().value("conectado").toBool();
        })) << erros;
    }
    // A body that is not a JSON object, such as an error text, gives an empty object. Lookups in
    // it then yield false or empty values, which lets the polling callers simply try again.
    QJsonObject Api(const std::string& alvo) {
        return QJsonDocument::fromJson(
                   QByteArray::fromStdString(PedirHttp(porta, "GET", alvo, credenciais).corpo))
            .object();
    }
    QJsonArray Caixas() { return Api("/api/caixas").value("caixas").toArray(); }
    QJsonObject Caixa(const std::string& nome) {
        for (const QJsonValue& c : Caixas())
            if (c.toObject().value("caixa").toString().toStdString() == nome)
                return c.toObject();
        // An unknown box gives an empty object, whose state matches none of those the tests wait
        // for, so Esperar goes on polling until the box appears.
        return {};
    }
    // Espera o caixa chegar a um estado (e, se dado, a um peso).
    bool Esperar(const std::string& nome, const QString& estado, const QString& peso = {},
                 int prazoMs = 15000) {
        // Each attempt asks the API again. State and weight are compared in the same snapshot, so
        // a state from one answer cannot be paired with a weight from another.
        return EsperarAte(
            [&] {
                const QJsonObject c = Caixa(nome);
                return c.value("estado").toString() == estado &&
                       (peso.isEmpty() || c.value("peso").toString() == peso);
            },
            prazoMs);
    }
    // Keeps the order in which the API lists the boxes, which is what the tests compare.
    std::vector<std::string> Ordem() {
        std::vector<std::string> nomes;
        for (const QJsonValue& c : Caixas())
            nomes.push_back(c.toObject().value("caixa").toString().toStdString());
        return nomes;
    }

    TBrokerMqtt broker;
    TPastaTemporaria pasta;
    // Empty means that requests carry no token. TokenDeAcesso fills it before the store starts.
    std::vector<std::string> credenciais; // os cabeçalhos de Api()
    QProcess loja;
    std::string erros;
    uint16_t porta = 0;
};

} // namespace

// Caixas de verdade e publicadores simples: os cartões aparecem e mudam, um
// testamento vira "Desligado", os problemas vêm primeiro, e o detalhe traz a
// saúde, as mudanças e o item vendido.
TEST_F(ZelqLoja, CaixasAparecemMudamEDesligam) {
    // The script has 30 frames of 01250 and 30 of 00000, so the weight on this scale changes by
    // itself while the test runs.
    TCaixaDeVerdade real1("real-1", broker.Url(), Quadros("01250", 30) + Quadros("00000", 30));
    ASSERT_NE(real1.porta, 0) << real1.erros;
    // Without a script this scale is expected to stay at 1.250 kg, so its later change to
    // "Desligado" comes from the kill alone.
    TCaixaDeVerdade real2("real-2", broker.Url());
    ASSERT_NE(real2.porta, 0) << real2.erros;
    Subir();
    TPublicador pub(broker.Porta());
    ASSERT_TRUE(pub.Conectado());
    pub.Caixa("simples-falha", -9, "sbFalha");
    pub.Caixa("simples-ok", 0.75);
    // Um caixa cujo cliente cai sem se despedir: o broker publica o testamento dele.
    QProcess comTestamento;
    // mosquitto_sub is here for its connection: it registers the will and subscribes to a topic
    // that nobody in the test publishes to. The will is retained and has QoS 1.
    comTestamento.start("mosquitto_sub",
                        {"-p", QString::number(broker.Porta()), "-t", "nada", "--will-topic",
                         QString::fromStdString(Prefixo + "com-testamento/estado"),
                         "--will-payload", "offline", "--will-retain", "--will-qos", "1"});
    ASSERT_TRUE(comTestamento.waitForStarted());
    // Gives the name an ordinary life first, online and weighing 2 kg, so that the will has
    // something to change.
    pub.Caixa("com-testamento", 2);

    ASSERT_TRUE(Esperar("real-2", "Estável", "01,250 kg")) << erros;
    ASSERT_TRUE(Esperar("simples-ok", "Estável", "00,750 kg"));
    ASSERT_TRUE(Esperar("simples-falha", "Falha"));
    ASSERT_TRUE(Esperar("com-testamento", "Estável", "02,000 kg"));
    // A balança do real-1 vai de 1,250 a 0 e volta: a loja acompanha.
    ASSERT_TRUE(Esperar("real-1", "Estável", "00,000 kg"));
    // Waiting for zero first and then for 1.250 shows that the store followed the scale back;
    // 1.250 alone could be the earlier reading.
    ASSERT_TRUE(Esperar("real-1", "Estável", "01,250 kg"));

    // Um peso novo de um publicador simples.
    pub.Publicar(Prefixo + "simples-ok/leitura", TPublicador::Leitura(3.5), true);
    ASSERT_TRUE(Esperar("simples-ok", "Estável", "03,500 kg"));

    // O testamento (SIGKILL) e o zelq-servidor morto do mesmo jeito.
    ::kill(static_cast<pid_t>(comTestamento.processId()), SIGKILL);
    // SIGKILL leaves no time for an MQTT disconnect, and that is when a broker publishes a will.
    // Waiting here also collects the dead process.
    comTestamento.waitForFinished(5000);
    ::kill(static_cast<pid_t>(real2.srv.processId()), SIGKILL);
    // Makes QProcess notice the death, so the destructor of real2 finds the server stopped and
    // leaves it alone.
    real2.srv.waitForFinished(5000);
    ASSERT_TRUE(Esperar("com-testamento", "Desligado"));
    ASSERT_TRUE(Esperar("real-2", "Desligado"));
    const auto ordem = Ordem();
    ASSERT_EQ(ordem.size(), 5u);
    // The two dead boxes come first, sorted by name, then the failure, then the two stable ones,
    // again by name.
    EXPECT_EQ(ordem, (std::vector<std::string>{"com-testamento", "real-2", "simples-falha",
                                               "real-1", "simples-ok"}));

    // Um item vendido no real-1 aparece no detalhe dele.
    const TRespostaHttp item =
        PedirHttp(real1.porta, "GET", "/peso?estavel=1&depois=ultima&espera=10000");
    // The request goes to the till's own server, not to the store. It waits up to 10 s for a
    // stable weight, and handing out that weight is what should reach the store as an item.
    ASSERT_EQ(item.codigo, 200) << item.corpo;
    // The item travels through the broker apart from the HTTP answer, so it may arrive a little
    // later and is polled for.
    ASSERT_TRUE(EsperarAte(
        [&] { return Api("/api/caixa?nome=real-1").value("itens").toArray().size() == 1; }));
    const QJsonObject detalhe = Api("/api/caixa?nome=real-1");
    EXPECT_EQ(detalhe.value("itens").toArray()[0].toObject().value("peso").toString(), "01,250 kg");
    EXPECT_EQ(detalhe.value("saude").toObject().value("porta").toString(), "COM1");
    EXPECT_EQ(detalhe.value("saude").toObject().value("intervalo").toInt(), 2);
    // The interval appears twice, inside the health message and as the box's own value; both have
    // to be the 2 s written in the INI.
    EXPECT_EQ(detalhe.value("intervalo").toInt(), 2);
    const QJsonObject morto = Api("/api/caixa?nome=real-2");
    // ASSERT, because the next check reads element 0, the newest change.
    ASSERT_FALSE(morto.value("mudancas").toArray().isEmpty());
    EXPECT_EQ(morto.value("mudancas").toArray()[0].toObject().value("para").toString(),
              "Desligado");
    // A name the store does not know gives 404; leaving the name out altogether is a bad request,
    // 400.
    EXPECT_EQ(PedirHttp(porta, "GET", "/api/caixa?nome=nenhum").codigo, 404);
    EXPECT_EQ(PedirHttp(porta, "GET", "/api/caixa").codigo, 400);

    // Calado além de três intervalos (de 1 s): "sem notícias", antes da falha.
    pub.Publicar(Prefixo + "calado/saude", "{\"aberta\":true,\"intervalo\":1}", true);
    pub.Publicar(Prefixo + "calado/leitura", TPublicador::Leitura(1), true);
    // Three intervals of 1 s must pass with no news, so this takes at least 3 s out of the 15
    // allowed.
    ASSERT_TRUE(EsperarAte([&] { return Caixa("calado").value("atrasado").toBool(); }, 15000));
    // Index 2 comes right after the two "Desligado" boxes, which puts the silent one ahead of
    // simples-falha.
    EXPECT_EQ(Ordem()[2], "calado");
}

// Fora do loopback só com token; com token, nada sem ele.
TEST_F(ZelqLoja, TokenDeAcesso) {
    {
        // Listening on every interface without a token is refused at start: the program ends with
        // code 2 and names the missing option.
        QProcess semToken;
        semToken.start(Bin + "/zelq-loja",
                       {"--mqtt", QString::fromStdString(broker.Url()), "--escutar", "0.0.0.0:0"});
        ASSERT_TRUE(semToken.waitForFinished(10000));
        EXPECT_EQ(semToken.exitCode(), 2);
        EXPECT_NE(semToken.readAllStandardError().indexOf("--token-arquivo"), -1);
    }
    const std::string curto = pasta.Caminho() + "/curto";
    // Three characters, under the minimum of 16 that the message mentions. The exit code here is
    // 1, unlike the 2 of the missing option.
    GravarArquivo(curto, "abc\n");
    {
        QProcess tokenCurto;
        tokenCurto.start(Bin + "/zelq-loja",
                         {"--mqtt", QString::fromStdString(broker.Url()), "--escutar", "0.0.0.0:0",
                          "--token-arquivo", QString::fromStdString(curto)});
        ASSERT_TRUE(tokenCurto.waitForFinished(10000));
        EXPECT_EQ(tokenCurto.exitCode(), 1);
        EXPECT_NE(tokenCurto.readAllStandardError().indexOf("16 caracteres"), -1);
    }
    {
        QProcess semBroker;
        // There is no --mqtt, and this test writes no ZELQ.INI in the folder, so neither source
        // gives a broker address.
        semBroker.start(Bin + "/zelq-loja",
                        {"--ini", QString::fromStdString(pasta.Caminho() + "/ZELQ.INI")});
        ASSERT_TRUE(semBroker.waitForFinished(10000));
        EXPECT_EQ(semBroker.exitCode(), 1);
        EXPECT_NE(semBroker.readAllStandardError().indexOf("sem broker"), -1);
    }
    const std::string token = "um-token-de-teste-bem-comprido";
    // The file ends in a newline that the header and the cookie do not have, so the requests below
    // match only if the program drops it.
    GravarArquivo(pasta.Caminho() + "/token", token + "\n");
    // Must come before Subir, whose wait for the broker goes through Api and would otherwise be
    // answered with 401.
    credenciais = {"Authorization: Bearer " + token};
    Subir({"--token-arquivo", QString::fromStdString(pasta.Caminho() + "/token")});
    // These calls bypass Api and send no header. The store listens on loopback here, and still the
    // data, the page and the event stream must refuse them.
    EXPECT_EQ(PedirHttp(porta, "GET", "/api/caixas").codigo, 401);
    EXPECT_EQ(PedirHttp(porta, "GET", "/").codigo, 401);
    EXPECT_EQ(PedirHttp(porta, "GET", "/eventos").codigo, 401);
    EXPECT_EQ(PedirHttp(porta, "GET", "/api/caixas", {"Authorization: Bearer " + token}).codigo,
              200);
    // Opening the page with the token in the address answers with a cookie and a redirect to the
    // bare path, so the address the browser ends up at no longer shows the token.
    const TRespostaHttp entrada = PedirHttp(porta, "GET", "/?token=" + token);
    EXPECT_EQ(entrada.codigo, 303);
    EXPECT_EQ(entrada.Cabecalho("Location"), "/");
    const std::string cookie = entrada.Cabecalho("Set-Cookie");
    // rfind with position 0 tests only the start of the text, so 0 means "begins with". The
    // semicolon makes sure that the cookie's value ends where the token does.
    EXPECT_EQ(cookie.rfind("zelq_token=" + token + ";", 0), 0u) << cookie;
    // The cookie alone is enough here, with no Authorization header, as in a browser that followed
    // the redirect.
    const TRespostaHttp pagina = PedirHttp(porta, "GET", "/", {"Cookie: zelq_token=" + token});
    EXPECT_EQ(pagina.codigo, 200);
    EXPECT_NE(pagina.corpo.find("<title>ZELQ"), std::string::npos);
    EXPECT_EQ(erros.find(token), std::string::npos) << "o token nunca vai ao diário";
}

// No Chromium: vinte caixas em todos os estados, desenhados, os problemas primeiro,
// o filtro, a mudança ao vivo (em até um segundo), o testamento, o detalhe e nenhum
// erro no console. As fotos ficam em build/imagens-loja para revisão.
TEST_F(ZelqLoja, NoChromium) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium"))
        << "falta o Chromium (make deps-teste o instala)";
    Subir();
    TPublicador pub(broker.Porta());
    ASSERT_TRUE(pub.Conectado());
    // Two digits with a leading zero, so sorting by name is the same as sorting by number.
    const auto nome = [](int i) { return "caixa-" + QString::asprintf("%02d", i).toStdString(); };
    // Ten stable boxes, from 0.25 to 2.50 kg; the ones after them bring the problem states.
    for (int i = 1; i <= 10; ++i)
        pub.Caixa(nome(i), 0.25 * i);
    pub.Caixa(nome(11), -1, "sbOscilando");
    pub.Caixa(nome(12), -1, "sbOscilando");
    pub.Caixa(nome(13), -3, "sbSobrecarga");
    pub.Caixa(nome(14), -9, "sbFalha");
    pub.Caixa(nome(15), -9, "sbFalha");
    // The reading is stable, but the port is reported closed, and the closed port has to win.
    pub.Caixa(nome(16), 0, "sbEstavel", false);
    pub.Caixa(nome(17), 1);
    pub.Caixa(nome(18), 1);
    // Boxes 17 and 18 were complete and stable a moment ago; this message alone turns them off.
    pub.Publicar(Prefixo + nome(17) + "/estado", "offline", true);
    pub.Publicar(Prefixo + nome(18) + "/estado", "offline", true);
    // Declares an interval of 1 s and then says nothing more, so it becomes late after about 3 s.
    pub.Publicar(Prefixo + nome(19) + "/saude", "{\"aberta\":true,\"intervalo\":1}", true);
    pub.Publicar(Prefixo + nome(19) + "/leitura", TPublicador::Leitura(0.5), true);
    // O caixa 20 com história: pesos mudando, uma falha e dois itens.
    for (int i = 0; i < 12; ++i) {
        // The weights go round 0.1, 0.5, 0.9 and 1.3. The failure at i = 6 produces two changes,
        // into "Falha" and back out at i = 7, which the detail must list later.
        pub.Publicar(Prefixo + nome(20) + "/leitura",
                     i == 6 ? TPublicador::Leitura(-9, "sbFalha")
                            : TPublicador::Leitura(0.1 + (i % 4) * 0.4),
                     true);
        // True for i = 4 and i = 9, so there are two items, of 0.9 and 1.4 kg.
        if (i % 5 == 4)
            pub.Publicar(Prefixo + nome(20) + "/item", TPublicador::Leitura(0.5 + i * 0.1));
        // Twelve pauses of 250 ms spread the readings over about 3 s; sent in one burst they could
        // share a second and leave a single point in the history.
        QThread::msleep(250);
    }
    // The message has ten fields, and the detail is later expected to show ten terms, so a field
    // added here changes that count too.
    pub.Publicar(Prefixo + nome(20) + "/saude",
                 "{\"porta\":\"COM3\",\"dispositivo\":\"/dev/ttyUSB0\",\"aberta\":true,"
                 "\"leituras\":1234,\"falhas\":1,\"ultima_ms\":40,\"versao\":\"1.0.0\","
                 "\"peso_minimo\":0.02,\"intervalo\":10,\"execucao\":\"ab12\"}",
                 true);
    ASSERT_TRUE(EsperarAte([&] { return Caixas().size() == 20; }, 10000));
    // Box 19 moves up the list when it becomes late, so the page is opened after that and the
    // order checked below is already settled.
    ASSERT_TRUE(EsperarAte([&] { return Caixa(nome(19)).value("atrasado").toBool(); }, 10000));

    TChromium chromium(1400, 1100);
    ASSERT_TRUE(chromium.Pronto()) << "o Chromium não respondeu pelo pipe do DevTools";
    const std::string url = "http://127.0.0.1:" + std::to_string(porta) + "/";
    ASSERT_TRUE(chromium.Abrir(url));
    // Waits for the page's own ready mark as well as the twenty cards, so nothing is read from a
    // half-built list.
    ASSERT_TRUE(chromium.EsperarVerdade("document.body.dataset.pronta === '1' && "
                                        "document.querySelectorAll('#caixas .caixa').length === 20",
                                        10000));
    // Runs a script that returns an array and converts it to strings. If the evaluation gives
    // nothing the list is empty, and the comparison in the caller fails.
    const auto lista = [&](const char* js) {
        std::vector<std::string> itens;
        if (const auto v = chromium.Avaliar(js))
            for (const QJsonValue& x : v->toArray())
                itens.push_back(x.toString().toStdString());
        return itens;
    };
    // Skips hidden cards, because the filter hides them and leaves them in the page.
    const char* const nomes = "[...document.querySelectorAll('#caixas .caixa')]"
                              ".filter(e => !e.hidden).map(e => e.querySelector('h2').textContent)";
    const std::vector<std::string> ordem = lista(nomes);
    ASSERT_EQ(ordem.size(), 20u);
    // By severity and then by name: off (17, 18), late (19), failure (14, 15), no scale (16),
    // overload (13), oscillating (11).
    EXPECT_EQ(std::vector<std::string>(ordem.begin(), ordem.begin() + 8),
              (std::vector<std::string>{nome(17), nome(18), nome(19), nome(14), nome(15), nome(16),
                                        nome(13), nome(11)}));
    // Cada estado com a palavra e um ícone, e o peso como no visor.
    EXPECT_EQ(lista("[...document.querySelectorAll('#caixas .caixa')].slice(0, 8).map(e => "
                    "e.querySelector('.estado span').textContent + "
                    "(e.querySelector('.estado svg') ? '+ícone' : ''))"),
              (std::vector<std::string>{"Desligado+ícone", "Desligado+ícone", "Estável+ícone",
                                        "Falha+ícone", "Falha+ícone", "Sem balança+ícone",
                                        "Sobrecarga+ícone", "Oscilando+ícone"}));
    // Lateness does not replace the state: box 19 still reads "Estável" on its card, and the
    // silence is told in a separate note, checked here by how its text begins.
    EXPECT_TRUE(chromium
                    .Avaliar("document.querySelector('[data-estado] .atraso:not([hidden]) span')"
                             "?.textContent")
                    .value_or(QJsonValue())
                    .toString()
                    .startsWith("sem notícias há "));
    const std::string pasta = ZELQ_IMAGENS;
    std::filesystem::create_directories(pasta);
    EXPECT_TRUE(chromium.Foto(pasta + "/loja-20-caixas.png"));

    // Ao vivo: um peso publicado aparece no cartão sem recarregar a página.
    const std::string cartao = "[...document.querySelectorAll('.caixa')].find(e => "
                               "e.querySelector('h2').textContent === '" +
                               nome(3) + "').querySelector('.peso').textContent";
    std::vector<int64_t> tempos;
    for (const char* peso : {"04,125", "04,250", "04,375"}) {
        const auto inicio = std::chrono::steady_clock::now();
        // The loop holds the text the card will show, so the comma becomes a dot before the
        // conversion: "04,125" is sent as 4.125.
        pub.Publicar(Prefixo + nome(3) + "/leitura",
                     TPublicador::Leitura(QString(peso).replace(',', '.').toDouble()), true);
        ASSERT_TRUE(chromium.EsperarVerdade(cartao + " === '" + std::string(peso) + " kg'", 5000))
            << peso;
        // Measures from before the publish until the browser shows the weight, so it includes the
        // broker, the store, the event stream and the test's own polling.
        tempos.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - inicio)
                             .count());
    }
    std::cout << "Do publish ao cartão no Chromium (ms):";
    for (const int64_t t : tempos)
        std::cout << ' ' << t;
    std::cout << '\n';
    // The one-second limit applies to the fastest of the three; each of them has already been held
    // to 5 s by the wait above.
    EXPECT_LE(*std::min_element(tempos.begin(), tempos.end()), 1000);

    // O testamento de um caixa vivo: vira "Desligado" e sobe para o topo.
    pub.Publicar(Prefixo + nome(3) + "/estado", "offline", true);
    // Boxes 03, 17 and 18 are now off, so box 03 belongs among the first three. Looking for it
    // there checks the new state and the move in one condition.
    ASSERT_TRUE(chromium.EsperarVerdade(
        "[...document.querySelectorAll('#caixas .caixa')].slice(0, 3).some(e => "
        "e.querySelector('h2').textContent === '" +
            nome(3) + "' && e.dataset.estado === 'Desligado')",
        5000));

    // O filtro pelo nome.
    const auto filtrar = [&](const std::string& texto) {
        // Setting value from a script fires no event, so the input event is dispatched by hand;
        // without it the page would not notice the new text.
        chromium.Avaliar("(() => { const f = document.getElementById('filtro'); f.value = '" +
                         texto + "'; f.dispatchEvent(new Event('input')); return 0; })()");
        return lista(nomes);
    };
    // The capitals show that case does not matter. The ten matches are 10 to 19; caixa-01 does not
    // contain "caixa-1".
    EXPECT_EQ(filtrar("CAIXA-1").size(), 10u);
    EXPECT_EQ(filtrar("caixa-20"), std::vector<std::string>{nome(20)});
    EXPECT_TRUE(chromium.Foto(pasta + "/loja-filtro.png"));
    // Emptying the filter must bring back all twenty, and it also leaves the page unfiltered for
    // the steps that follow.
    EXPECT_EQ(filtrar("").size(), 20u);

    // O detalhe: a saúde, as mudanças e os itens da última hora.
    chromium.Avaliar("[...document.querySelectorAll('.caixa')].find(e => "
                     "e.querySelector('h2').textContent === '" +
                     nome(20) + "').click()");
    // Waits for the open dialog together with its ten health terms and two items, since its
    // contents may arrive after it opens. If the wait fails, the dialog's state and text are
    // printed.
    ASSERT_TRUE(
        chromium.EsperarVerdade("document.getElementById('detalhe').open && "
                                "document.querySelectorAll('#detalhe-saude dt').length === 10 && "
                                "document.querySelectorAll('#detalhe-itens tr').length === 2",
                                5000))
        << QJsonDocument(chromium
                             .Avaliar("[document.getElementById('detalhe').open, "
                                      "document.getElementById('detalhe').innerText]")
                             .value_or(QJsonValue())
                             .toArray())
               .toJson()
               .toStdString();
    // Newest first: the return to stable at i = 7, then the failure at i = 6. Cells 1 and 2 hold
    // the state before and after.
    EXPECT_EQ(lista("[...document.querySelectorAll('#detalhe-mudancas tr')].map(t => "
                    "t.cells[1].textContent + '>' + t.cells[2].textContent)"),
              (std::vector<std::string>{"Falha>Estável", "Estável>Falha"}));
    EXPECT_EQ(chromium.Avaliar("document.getElementById('detalhe-saude').textContent")
                  .value_or(QJsonValue())
                  .toString()
                  .contains("/dev/ttyUSB0"),
              true);
    EXPECT_TRUE(chromium.Foto(pasta + "/loja-detalhe.png"));

    // Checked last, so that it covers console errors from loading, live updates, filtering and the
    // detail alike.
    EXPECT_EQ(chromium.Erros(), std::vector<std::string>{});
}
