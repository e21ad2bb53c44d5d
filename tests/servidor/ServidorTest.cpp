// zelq-servidor como processo, lendo um zelq-sim, perguntado por HTTP de verdade.
#include "tests/support/Ambiente.h"
#include "tests/support/AnuncioDoServidor.h"
#include "tests/support/Chromium.h"
#include "tests/support/ClienteHttp.h"
#include "tests/support/ServidorDePaginas.h"

#include "platform/Conversao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>

using namespace zelq;
using namespace zelq::teste;

namespace {

const QString Bin = ZELQ_BIN_DIR;

// O "execucao" do fim de um corpo JSON (toda resposta o leva), ou vazio.
std::string ExecucaoDe(const std::string& corpo) {
    const auto m = QRegularExpression(R"re(,?"execucao":"([0-9a-f]{16})"\}$)re")
                       .match(QString::fromStdString(corpo));
    return m.hasMatch() ? m.captured(1).toStdString() : "";
}

// O corpo sem o "execucao" do fim, para comparar o resto inteiro.
std::string SemExecucao(const std::string& corpo) {
    const std::string execucao = ExecucaoDe(corpo);
    if (execucao.empty())
        return corpo;
    const size_t inicio = corpo.rfind(",\"execucao\":");
    return inicio == std::string::npos ? "{}" : corpo.substr(0, inicio) + "}";
}

} // namespace

namespace {

struct Servidor : ::testing::Test {
    Servidor() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(amb.Pasta()));
        env.insert("LC_ALL", "C.UTF-8");
        sim.setProcessEnvironment(env);
        srv.setProcessEnvironment(env);
    }
    ~Servidor() override {
        PararServidor();
        PararSimulador();
    }

    // Sobe o simulador e devolve o dispositivo (/dev/pts/N) que ele anunciou.
    std::string Simulador(const QStringList& args) {
        sim.start(Bin + "/zelq-sim", args);
        EXPECT_TRUE(sim.waitForStarted());
        EXPECT_TRUE(sim.waitForReadyRead(5000));
        const std::string linha = sim.readLine().trimmed().toStdString();
        EXPECT_EQ(linha.rfind("PORTA=\\\\.\\", 0), 0u) << linha;
        return "/dev/" + linha.substr(10);
    }
    void PararSimulador() {
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }

    // Sobe o servidor numa porta livre e espera ele anunciar onde escuta.
    void Servir(QStringList args) {
        if (!args.contains("--escutar"))
            args << "--escutar"
                 << "127.0.0.1:0";
        srv.start(Bin + "/zelq-servidor", args);
        ASSERT_TRUE(srv.waitForStarted());
        porta = EsperarAnuncio(srv, erros);
        ASSERT_NE(porta, 0) << erros;
    }
    void PararServidor() {
        if (srv.state() != QProcess::NotRunning) {
            srv.terminate();
            srv.waitForFinished(10000);
        }
    }
    // Servidor com a Toledo do simulador pelo link COM1 (nunca o console daqui).
    void ServirToledo(const QStringList& simulador, const QStringList& extras = {}) {
        amb.LigarCom(1, Simulador(QStringList{"--modelo", "toledo"} + simulador));
        Servir(QStringList{"--modelo", "toledo", "--porta", "COM1", "--timeout", "300"} + extras);
    }

    TRespostaHttp Get(const std::string& alvo, const std::vector<std::string>& extras = {}) {
        return PedirHttp(porta, "GET", alvo, extras);
    }
    // Pergunta /peso até o trecho aparecer no corpo.
    bool PesoChega(const std::string& trecho, std::string& ultimo) {
        return EsperarAte(
            [&] {
                ultimo = Get("/peso").corpo;
                return ultimo.find(trecho) != std::string::npos;
            },
            15000);
    }

    TAmbiente amb;
    QProcess sim, srv;
    std::string erros;
    uint16_t porta = 0;
};

} // namespace

TEST_F(Servidor, CadaRotaComSeuCodigo) {
    ServirToledo({"--peso", "2.5"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("peso":2.5)", corpo)) << corpo;

    const TRespostaHttp peso = Get("/peso");
    EXPECT_EQ(peso.codigo, 200);
    EXPECT_EQ(peso.Cabecalho("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(peso.Cabecalho("Cache-Control"), "no-store");
    const QRegularExpression leitura(
        R"(^\{"peso":2\.5,"resposta":"02303235303003","estado":"sbEstavel","status":"Peso Estável\.","modelo":"Toledo","leitura":\d+,"lido_em":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","idade_ms":\d+,"execucao":"[0-9a-f]{16}"\}$)");
    EXPECT_TRUE(leitura.match(QString::fromStdString(peso.corpo)).hasMatch()) << peso.corpo;

    const TRespostaHttp saude = Get("/saude");
    EXPECT_EQ(saude.codigo, 200);
    const QRegularExpression saudeEsperada(
        R"(^\{"porta":"COM1","dispositivo":"/dev/pts/\d+","aberta":true,"leituras":\d+,"falhas":0,"ultima_ms":\d+,"versao":"[^"]+","peso_minimo":0,"execucao":"[0-9a-f]{16}"\}$)");
    EXPECT_TRUE(saudeEsperada.match(QString::fromStdString(saude.corpo)).hasMatch()) << saude.corpo;
    // Uma execução, a mesma em toda resposta, também nos erros.
    EXPECT_EQ(ExecucaoDe(saude.corpo), ExecucaoDe(peso.corpo));
    EXPECT_EQ(ExecucaoDe(Get("/nada").corpo), ExecucaoDe(peso.corpo));

    struct Caso {
        const char* metodo;
        const char* alvo;
        int codigo;
    } casos[] = {
        {"GET", "/nada", 404},
        {"GET", "/peso?estavel=talvez", 400},
        {"POST", "/peso", 405},
        {"PUT", "/saude", 405},
        {"HEAD", "/peso", 200},
        {"OPTIONS", "/peso", 403},
        {"GET", "/peso?espera=500", 400},
        {"HEAD", "/nada", 404},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.alvo);
        const TRespostaHttp r = PedirHttp(porta, c.metodo, c.alvo);
        EXPECT_EQ(r.codigo, c.codigo);
        EXPECT_EQ(r.Cabecalho("Cache-Control"), "no-store");
    }
    // Um corpo mandado com o método errado é descartado e a conexão segue.
    TConexaoHttp c(porta);
    c.EnviarBruto("POST /peso HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nabcde");
    const TRespostaHttp post = c.Receber();
    EXPECT_EQ(post.codigo, 405);
    EXPECT_EQ(post.Cabecalho("Allow"), "GET, HEAD, OPTIONS");
    c.Pedir("GET", "/saude");
    EXPECT_EQ(c.Receber().codigo, 200);
    // HEAD responde como GET, sem o corpo, e a conexão segue.
    c.Pedir("HEAD", "/peso");
    const TRespostaHttp head = c.Receber(20000, true);
    EXPECT_EQ(head.codigo, 200);
    EXPECT_EQ(head.Cabecalho("Content-Type"), "application/json; charset=utf-8");
    EXPECT_NE(StrToInt(head.Cabecalho("Content-Length")), 0);
    c.Pedir("GET", "/saude");
    EXPECT_EQ(c.Receber().codigo, 200);
    // Dois Host: 400.
    c.EnviarBruto("GET /saude HTTP/1.1\r\nHost: localhost\r\nHost: loja.exemplo\r\n\r\n");
    EXPECT_EQ(c.Receber().codigo, 400);

    // O ZELQ.INI ganha a seção do servidor, depois da balança.
    EXPECT_NE(amb.LerIni().find("STOP_BITS=1\n[SERVIDOR]\nORIGENS=\n"), std::string::npos)
        << amb.LerIni();

    PararServidor();
    EXPECT_EQ(srv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(srv.exitCode(), 0);
}

TEST_F(Servidor, SemLeituraAinda503EBalancaQueNuncaAssenta504) {
    // Muda, com prazo longo: a primeira leitura demora e /peso ainda não tem o que dar.
    ServirToledo({"--estado", "mudo"}, {"--timeout", "4000"});
    const TRespostaHttp antes = Get("/peso");
    EXPECT_EQ(antes.codigo, 503);
    EXPECT_EQ(antes.corpo.rfind("{\"erro\":\"", 0), 0u) << antes.corpo;
    const TRespostaHttp semEstavel = Get("/peso?estavel=1&espera=300");
    EXPECT_EQ(semEstavel.codigo, 504);
    EXPECT_EQ(SemExecucao(semEstavel.corpo), R"({"erro":"Nenhuma leitura estável em 300 ms."})");
    // A leitura que falhou é servida como é.
    std::string corpo;
    EXPECT_TRUE(PesoChega(R"({"peso":-9,"resposta":"","estado":"sbFalha",)", corpo)) << corpo;
    PararServidor();
    PararSimulador();

    erros.clear();
    ServirToledo({"--estado", "instavel"});
    ASSERT_TRUE(PesoChega(R"("estado":"sbOscilando")", corpo)) << corpo;
    EXPECT_EQ(Get("/peso?estavel=1&espera=800").codigo, 504);
}

TEST_F(Servidor, EsperaPelaLeituraEstavel) {
    const std::string roteiro = amb.Pasta() + "/roteiro.txt";
    // Oscila por várias leituras e assenta em 0,5 kg.
    GravarArquivo(roteiro, "\\x02IIIII\\x03\n\\x02IIIII\\x03\n\\x02IIIII\\x03\n"
                           "\\x02IIIII\\x03\n\\x0200500\\x03\n");
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("estado":"sbOscilando")", corpo)) << corpo;
    const TRespostaHttp r = Get("/peso?estavel=1&espera=10000");
    EXPECT_EQ(r.codigo, 200);
    EXPECT_EQ(r.corpo.rfind(R"({"peso":0.5,"resposta":"02303035303003","estado":"sbEstavel",)", 0),
              0u)
        << r.corpo;
}

TEST_F(Servidor, EventosSoQuandoOPesoMuda) {
    const std::string roteiro = amb.Pasta() + "/roteiro.txt";
    GravarArquivo(roteiro, "\\x0201000\\x03\n\\x0201000\\x03\n\\x0202000\\x03\n\\x0202000\\x03\n"
                           "\\x02IIIII\\x03\n");
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    TConexaoHttp c(porta);
    c.Pedir("GET", "/eventos");
    // Cinco eventos: o primeiro é a leitura atual, os outros, mudanças.
    const auto contar = [&] {
        const std::string& t = c.Recebido();
        size_t n = 0;
        for (size_t p = t.find("data: "); p != std::string::npos; p = t.find("data: ", p + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(EsperarAte(
        [&] {
            c.LerMais(100);
            return contar() >= 5;
        },
        20000))
        << c.Recebido();
    const std::string& t = c.Recebido();
    EXPECT_EQ(t.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_NE(t.find("Content-Type: text/event-stream; charset=utf-8"), std::string::npos);
    EXPECT_NE(t.find("Cache-Control: no-store"), std::string::npos);
    // Cada evento difere do anterior em peso ou estado.
    std::vector<std::string> pesos;
    const QRegularExpression evento(
        R"re(data: \{"peso":([^,]+),[^}]*"leitura":\d+,"lido_em":"[^"]+","idade_ms":\d+,"execucao":"[0-9a-f]{16}"\}\n\n)re");
    for (auto it = evento.globalMatch(QString::fromStdString(t)); it.hasNext();)
        pesos.push_back(it.next().captured(1).toStdString());
    ASSERT_GE(pesos.size(), 5u) << t;
    for (size_t i = 1; i < pesos.size(); ++i)
        EXPECT_NE(pesos[i], pesos[i - 1]) << t;
    for (const char* p : {"1", "2", "-1"})
        EXPECT_NE(std::find(pesos.begin(), pesos.end(), p), pesos.end()) << p << "\n" << t;
}

TEST_F(Servidor, BalancaDesligadaEReligada) {
    ServirToledo({"--peso", "2"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"({"peso":2,)", corpo)) << corpo;
    PararSimulador(); // o adaptador sai
    EXPECT_TRUE(PesoChega(R"("estado":"sbFalha")", corpo)) << corpo;
    EXPECT_TRUE(EsperarAte(
        [&] { return Get("/saude").corpo.find(R"("aberta":false)") != std::string::npos; }, 10000));
    amb.LigarCom(1, Simulador({"--modelo", "toledo", "--peso", "3.5"}));
    EXPECT_TRUE(PesoChega(R"({"peso":3.5,)", corpo)) << corpo;
    const std::string saude = Get("/saude").corpo;
    EXPECT_NE(saude.find(R"("aberta":true)"), std::string::npos) << saude;
    EXPECT_EQ(saude.find(R"("falhas":0,)"), std::string::npos) << saude;
    // O diário diz o que houve com a porta e quando ela voltou.
    srv.waitForReadyRead(100);
    erros += srv.readAllStandardError().toStdString();
    EXPECT_NE(erros.find("a balança voltou a responder pela porta."), std::string::npos) << erros;
}

TEST_F(Servidor, QuemPodePerguntar) {
    amb.GravarIni("[SERVIDOR]\nORIGENS=http://pdv.local:3000, https://loja.exemplo\n");
    ServirToledo({"--peso", "1"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"({"peso":1,)", corpo)) << corpo;

    const TRespostaHttp listada = Get("/peso", {"Origin: https://loja.exemplo"});
    EXPECT_EQ(listada.codigo, 200);
    EXPECT_EQ(listada.Cabecalho("Access-Control-Allow-Origin"), "https://loja.exemplo");
    EXPECT_EQ(listada.Cabecalho("Vary"), "Origin");

    // A origem fora da lista lê a recusa (nunca o peso), e o diário a diz uma vez.
    for (int vez = 0; vez < 2; ++vez) {
        const TRespostaHttp outra = Get("/peso", {"Origin: https://site.qualquer"});
        EXPECT_EQ(outra.codigo, 403);
        EXPECT_EQ(outra.Cabecalho("Access-Control-Allow-Origin"), "https://site.qualquer");
        EXPECT_EQ(outra.corpo.find("\"peso\""), std::string::npos) << outra.corpo;
        EXPECT_NE(outra.corpo.find("Origem não permitida: https://site.qualquer"),
                  std::string::npos)
            << outra.corpo;
    }
    ASSERT_TRUE(EsperarAte(
        [&] {
            erros += srv.readAllStandardError().toStdString();
            return erros.find("recusada a origem https://site.qualquer") != std::string::npos;
        },
        5000))
        << erros;
    const size_t primeira = erros.find("recusada a origem https://site.qualquer");
    EXPECT_EQ(erros.find("recusada a origem https://site.qualquer", primeira + 1),
              std::string::npos)
        << erros;

    const TRespostaHttp preflight =
        PedirHttp(porta, "OPTIONS", "/peso",
                  {"Origin: http://pdv.local:3000", "Access-Control-Request-Method: GET",
                   "Access-Control-Request-Headers: cache-control"});
    EXPECT_EQ(preflight.codigo, 204);
    EXPECT_EQ(preflight.Cabecalho("Access-Control-Allow-Origin"), "http://pdv.local:3000");
    EXPECT_EQ(preflight.Cabecalho("Access-Control-Allow-Methods"), "GET, HEAD, OPTIONS");
    EXPECT_EQ(preflight.Cabecalho("Access-Control-Allow-Headers"), "cache-control");
    EXPECT_EQ(PedirHttp(porta, "OPTIONS", "/peso",
                        {"Origin: https://site.qualquer", "Access-Control-Request-Method: GET"})
                  .codigo,
              403);

    // DNS rebinding: o nome do site apontado para 127.0.0.1 chega no Host.
    for (const std::string& host : std::vector<std::string>{
             "localhost", "localhost:" + IntToStr(porta), "127.0.0.1", "[::1]:" + IntToStr(porta)})
        EXPECT_EQ(Get("/peso", {"Host: " + host}).codigo, 200) << host;
    const TRespostaHttp rebinding = Get("/peso", {"Host: balanca.site-malicioso.exemplo"});
    EXPECT_EQ(rebinding.codigo, 403);
    EXPECT_EQ(rebinding.corpo.find("\"peso\""), std::string::npos);

    // Cabeçalhos além de 8 KiB: 431, pelo servidor ou pelo próprio libmicrohttpd.
    for (size_t tamanho : {9u * 1024, 64u * 1024}) {
        const TRespostaHttp grande = Get("/peso", {"X-Grande: " + std::string(tamanho, 'a')});
        EXPECT_EQ(grande.codigo, 431) << tamanho;
    }
    EXPECT_EQ(Get("/peso", {"X-Quase: " + std::string(7 * 1024, 'a')}).codigo, 200);
}

TEST_F(Servidor, LimiteDeConexoes) {
    ServirToledo({"--peso", "1"}, {"--conexoes", "2"});
    // Só as duas conexões do limite: uma terceira, mesmo fechada pelo cliente, ainda
    // poderia contar enquanto o servidor não nota o fim dela.
    TConexaoHttp a(porta), b(porta);
    a.Pedir("GET", "/saude");
    EXPECT_EQ(a.Receber().codigo, 200);
    b.Pedir("GET", "/saude");
    EXPECT_EQ(b.Receber().codigo, 200);
    // As duas seguem abertas (keep-alive): a terceira recebe 503, não um reset.
    TConexaoHttp terceira(porta);
    terceira.Pedir("GET", "/saude");
    const TRespostaHttp lotado = terceira.Receber();
    EXPECT_EQ(lotado.codigo, 503);
    EXPECT_EQ(lotado.corpo.rfind(R"({"erro":"O servidor já atende 2 conexões)", 0), 0u)
        << lotado.corpo;
    EXPECT_TRUE(terceira.FechadaPeloServidor());
    a.Pedir("GET", "/saude");
    EXPECT_EQ(a.Receber().codigo, 200);
}

// Muito além do limite e da folga, a conexão ainda recebe o 503 (mandado ao
// abrir, sem esperar o pedido) em vez de um fechamento mudo.
TEST_F(Servidor, MuitoAlemDoLimiteAindaRecebe503) {
    ServirToledo({"--peso", "1"}, {"--conexoes", "1"});
    std::vector<std::unique_ptr<TConexaoHttp>> abertas;
    for (int i = 0; i < 1 + 256; ++i)
        abertas.push_back(std::make_unique<TConexaoHttp>(porta));
    TConexaoHttp alem(porta);
    const TRespostaHttp r = alem.Receber(5000);
    EXPECT_EQ(r.codigo, 503) << r.corpo;
    EXPECT_EQ(r.Cabecalho("Retry-After"), "1");
    EXPECT_EQ(r.corpo.rfind(R"({"erro":"O servidor já atende 1 conexões)", 0), 0u) << r.corpo;
    abertas.clear();
    EXPECT_TRUE(EsperarAte([&] { return Get("/saude").codigo == 200; }, 5000));
}

// No limite de 2, com um fluxo de eventos aberto, cada pedido curto numa conexão
// nova é atendido: a vaga de quem fechou volta na hora.
TEST_F(Servidor, FluxoEPedidosCurtosNoLimiteDeDuas) {
    ServirToledo({"--peso", "1"}, {"--conexoes", "2"});
    TConexaoHttp eventos(porta);
    eventos.Pedir("GET", "/eventos");
    eventos.LerAte("data: ");
    int atendidos = 0;
    for (int i = 0; i < 30; ++i)
        atendidos += Get("/saude").codigo == 200;
    EXPECT_EQ(atendidos, 30);
    // Uma rajada de conexões que abrem e fecham também não deixa vaga presa.
    for (int i = 0; i < 70; ++i) {
        TConexaoHttp c(porta);
    }
    EXPECT_TRUE(EsperarAte([&] { return Get("/saude").codigo == 200; }, 5000));
}

// Um pedido que não chega inteiro no prazo (aqui 2 s; 10 s por padrão) perde a
// conexão, numa conexão nova ou numa mantida (contado da resposta anterior), por
// mais que pingue; quem fica ocioso depois da resposta também sai. Um fluxo de
// eventos aberto não.
TEST_F(Servidor, PedidoQueNaoChegaInteiroNoPrazoEFechado) {
    ServirToledo({"--peso", "1"}, {"--prazo-do-pedido", "2000"});
    TConexaoHttp gota(porta), mantida(porta), ociosa(porta), eventos(porta);
    mantida.Pedir("GET", "/saude");
    EXPECT_EQ(mantida.Receber().codigo, 200);
    ociosa.Pedir("GET", "/saude");
    EXPECT_EQ(ociosa.Receber().codigo, 200);
    eventos.Pedir("GET", "/eventos");
    eventos.LerAte("data: ");
    const auto inicio = std::chrono::steady_clock::now();
    gota.EnviarBruto("GET /saude HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    mantida.EnviarBruto("G");
    bool gotaFechada = false, mantidaFechada = false;
    for (int i = 0; i < 10 && !(gotaFechada && mantidaFechada); ++i) {
        // Um pedaço a cada 600 ms: nenhuma das duas fica ociosa.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        if (!gotaFechada) {
            gota.EnviarBruto("X-Gota-" + std::to_string(i) + ": 1\r\n");
            gotaFechada = gota.FechadaPeloServidor(10);
        }
        if (!mantidaFechada) {
            mantida.EnviarBruto("E");
            mantidaFechada = mantida.FechadaPeloServidor(10);
        }
    }
    EXPECT_TRUE(gotaFechada || gota.FechadaPeloServidor(3000));
    EXPECT_TRUE(mantidaFechada || mantida.FechadaPeloServidor(3000));
    EXPECT_TRUE(ociosa.FechadaPeloServidor(3000));
    const auto passou = std::chrono::steady_clock::now() - inicio;
    EXPECT_GE(passou, std::chrono::milliseconds(1800));
    EXPECT_LT(passou, std::chrono::seconds(10));
    // O fluxo de eventos continua aberto e atendendo.
    EXPECT_FALSE(eventos.FechadaPeloServidor(100));
    EXPECT_EQ(Get("/saude").codigo, 200);
}

TEST_F(Servidor, OutroEnderecoDeLoopbackValeComoHost) {
    ServirToledo({"--peso", "1"}, {"--escutar", "127.0.0.2:0"});
    const std::string host = "Host: 127.0.0.2:" + std::to_string(porta);
    TConexaoHttp c(porta, "127.0.0.2");
    c.Pedir("GET", "/saude", {host});
    EXPECT_EQ(c.Receber().codigo, 200);
    c.Pedir("GET", "/saude", {"Host: loja.exemplo"});
    EXPECT_EQ(c.Receber().codigo, 403);
}

// Uma balança muda com prazo de 60 s: o sinal termina o servidor em pouco tempo,
// com a porta solta e quem esperava respondido.
TEST_F(Servidor, SinalTerminaSemEsperarOPrazoDaBalanca) {
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sinal);
        erros.clear();
        amb.LigarCom(1, Simulador({"--estado", "mudo"}));
        Servir({"--modelo", "toledo", "--porta", "COM1", "--timeout", "60000"});
        // Antes da primeira leitura terminar, a saúde já diz a porta.
        const std::string saude = Get("/saude").corpo;
        EXPECT_NE(saude.find(R"("porta":"COM1")"), std::string::npos) << saude;
        TConexaoHttp espera(porta);
        espera.Pedir("GET", "/peso?estavel=1&espera=10000");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto inicio = std::chrono::steady_clock::now();
        ::kill(static_cast<pid_t>(srv.processId()), sinal);
        ASSERT_TRUE(srv.waitForFinished(15000));
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
        EXPECT_EQ(srv.exitCode(), 0);
        EXPECT_EQ(espera.Receber(2000).codigo, 504);
        PararSimulador();
    }
}

TEST_F(Servidor, ClienteLentoNaoAtrasaOsOutros) {
    ServirToledo({"--peso", "1"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"({"peso":1,)", corpo)) << corpo;
    // Um pedido pela metade, uma espera longa e eventos que ninguém lê.
    TConexaoHttp metade(porta), espera(porta), eventos(porta);
    metade.EnviarBruto("GET /peso HTTP/1.1\r\nHost: loc");
    espera.Pedir("GET", "/peso?estavel=1&espera=10000&x=1");
    eventos.Pedir("GET", "/eventos");
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Get("/saude").codigo, 200);
    metade.EnviarBruto("alhost\r\n\r\n");
    EXPECT_EQ(metade.Receber().codigo, 200);
    EXPECT_EQ(espera.Receber().codigo, 200);
}

TEST_F(Servidor, TerminaLimpoComClientesEsperando) {
    ServirToledo({"--estado", "instavel"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("estado":"sbOscilando")", corpo)) << corpo;
    TConexaoHttp espera(porta), eventos(porta);
    espera.Pedir("GET", "/peso?estavel=1&espera=10000");
    eventos.Pedir("GET", "/eventos");
    eventos.LerAte("data: ");
    // A espera de 10 s e o fluxo de eventos não seguram o fim.
    srv.terminate();
    EXPECT_TRUE(srv.waitForFinished(8000));
    EXPECT_EQ(srv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(srv.exitCode(), 0);
    EXPECT_TRUE(eventos.FechadaPeloServidor());
    EXPECT_NE(espera.Receber(1000).codigo, 200);
}

TEST_F(Servidor, ErrosDeUsoEDeInicio) {
    const std::string curto = amb.Pasta() + "/token-curto";
    GravarArquivo(curto, "abc\n");
    struct Caso {
        QStringList args;
        int saida;
        std::string err;
    } casos[] = {
        {{"--xyz"}, 2, "zelq-servidor: opção desconhecida: --xyz"},
        {{"--escutar", "8089"}, 2, "zelq-servidor: Endereço de escuta inválido: \"8089\""},
        {{"--conexoes", "0"}, 2, "zelq-servidor: valor inválido para --conexoes: 0"},
        {{"--conexoes", "5000"}, 2, "zelq-servidor: valor inválido para --conexoes: 5000"},
        {{"--timeout", "0"}, 2, "zelq-servidor: valor inválido para --timeout: 0"},
        {{"--porta", "/dev/null", "--bits", "4", "--escutar", "127.0.0.1:0"},
         2,
         "zelq-servidor: valor inválido para --bits: 4 (de 5 a 8)"},
        {{"--ini", " "}, 2, "zelq-servidor: valor inválido para --ini: \" \""},
        {{"--remover-servico", "--porta", "COM1"},
         2,
         "zelq-servidor: --remover-servico não leva outras opções"},
        {{"--instalar-servico", "--remover-servico"},
         2,
         "zelq-servidor: só um de --instalar-servico, --remover-servico, --servico, "
         "--gravar-origens"},
        // Além do loopback, sem um token bom, nada começa.
        {{"--escutar", "0.0.0.0:0"},
         2,
         "zelq-servidor: escutar em 0.0.0.0:0 (fora do loopback) pede um token de acesso: "
         "--token-arquivo ARQUIVO ou TOKEN_ARQUIVO"},
        {{"--escutar", "0.0.0.0:0", "--token-arquivo", QString::fromStdString(curto)},
         1,
         "zelq-servidor: o arquivo " + curto +
             " de --token-arquivo não tem, na primeira linha, um token de 16 caracteres ou mais "
             "(crie um com: head -c 24 /dev/urandom | basenc --base64url > "},
        {{"--gravar-origens", "https://pdv.exemplo, pdv.local"},
         2,
         "zelq-servidor: \"pdv.local\" em --gravar-origens não é uma origem"},
        {{"--politica-dos-navegadores"},
         1,
         "zelq-servidor: no Linux a política é um arquivo JSON do administrador"},
        // No Linux o serviço é a unidade do systemd, e o programa diz como ligá-la.
        {{"--instalar-servico", "--porta", "COM1"},
         1,
         "zelq-servidor: no Linux o serviço é a unidade zelq-servidor.service do systemd"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        p.setProcessEnvironment(srv.processEnvironment());
        p.start(Bin + "/zelq-servidor", c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), c.saida);
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
    }
    // A porta já em uso.
    amb.LigarCom(1, Simulador({"--modelo", "toledo"}));
    Servir({"--porta", "COM1"});
    QProcess segundo;
    segundo.setProcessEnvironment(srv.processEnvironment());
    segundo.start(Bin + "/zelq-servidor",
                  {"--porta", "COM1", "--escutar", "127.0.0.1:" + QString::number(porta)});
    ASSERT_TRUE(segundo.waitForFinished(10000));
    EXPECT_EQ(segundo.exitCode(), 1);
    EXPECT_NE(segundo.readAllStandardError().toStdString().find("já usa essa porta"),
              std::string::npos);
}

// Um ZELQ.INI somente leitura, sem [SERVIDOR] e com um valor que não se lê: o
// servidor diz as duas coisas no diário e serve do mesmo jeito.
TEST_F(Servidor, IniQueNaoAceitaGravacaoNaoImpedeDeServir) {
    amb.LigarCom(1, Simulador({"--modelo", "toledo"}));
    const std::string conteudo = "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\nBPS=9600\nBITS=8\n"
                                 "PARIDADE=\nSTOP_BITS=um\n";
    amb.GravarIni(conteudo);
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    Servir({"--timeout", "300"});
    std::string ultimo;
    EXPECT_TRUE(PesoChega(R"("peso":1.25)", ultimo)) << ultimo;
    EXPECT_NE(erros.find("zelq-servidor: " + amb.ArquivoIni() +
                         ": STOP_BITS=\"um\" não se lê como valor; esta execução usa 1"),
              std::string::npos)
        << erros;
    EXPECT_NE(erros.find("zelq-servidor: Unable to write to " + amb.ArquivoIni() +
                         ": Permission denied (as chaves de [SERVIDOR] não foram acrescentadas; o "
                         "servidor segue)"),
              std::string::npos)
        << erros;
    EXPECT_EQ(amb.LerIni(), conteudo);
}

// --ini: o arquivo da máquina, fora da pasta do usuário (aqui, relativo à pasta
// atual), com o link com3 ao lado dele. O do usuário nem é criado.
TEST_F(Servidor, IniDaMaquinaComOLinkAoLado) {
    const std::string maquina = amb.Pasta() + "/etc-zelq";
    std::filesystem::create_directories(maquina);
    GravarArquivo(maquina + "/ZELQ.INI", "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM3\nBPS=9600\n");
    const std::string pty = Simulador({"--modelo", "toledo"});
    std::filesystem::create_symlink(pty, maquina + "/com3");
    srv.setWorkingDirectory(QString::fromStdString(amb.Pasta()));
    Servir({"--ini", "etc-zelq/ZELQ.INI", "--timeout", "300"});
    std::string ultimo;
    EXPECT_TRUE(PesoChega(R"("peso":1.25)", ultimo)) << ultimo;
    const std::string saude = Get("/saude").corpo;
    EXPECT_NE(saude.find(R"("porta":"COM3","dispositivo":")" + pty + "\""), std::string::npos)
        << saude;
    const std::string ini = LerArquivo(maquina + "/ZELQ.INI");
    EXPECT_NE(ini.find("BITS=8"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[SERVIDOR]"), std::string::npos) << ini;
    EXPECT_FALSE(std::filesystem::exists(amb.ArquivoIni()));
}

namespace {

// O número da leitura ("leitura":N) de um corpo de /peso.
uint64_t NumeroDaLeitura(const std::string& corpo) {
    const auto m =
        QRegularExpression(R"("leitura":(\d+)[,}])").match(QString::fromStdString(corpo));
    return m.hasMatch() ? m.captured(1).toULongLong() : 0;
}

} // namespace

// A venda de item em item: cada depois=N só responde ao próximo item, depois de o
// prato esvaziar. O roteiro: 1,25 kg três vezes, prato vazio duas, 2,5 kg três.
TEST_F(Servidor, VendaDeItemEmItemSoDepoisDoPratoVazio) {
    const std::string roteiro = amb.Pasta() + "/venda.txt";
    GravarArquivo(roteiro, "\\x0201250\\x03\n\\x0201250\\x03\n\\x0201250\\x03\n"
                           "\\x0200000\\x03\n\\x0200000\\x03\n"
                           "\\x0202500\\x03\n\\x0202500\\x03\n\\x0202500\\x03\n");
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    const TRespostaHttp primeiro = Get("/peso?estavel=1");
    ASSERT_EQ(primeiro.codigo, 200) << primeiro.corpo;
    uint64_t vendido = NumeroDaLeitura(primeiro.corpo);
    ASSERT_GT(vendido, 0u) << primeiro.corpo;
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        const TRespostaHttp r = Get("/peso?estavel=1&depois=" + std::to_string(vendido));
        ASSERT_EQ(r.codigo, 200) << r.corpo;
        // Só o 2,5 kg vem depois de um prato vazio.
        EXPECT_EQ(r.corpo.rfind(R"({"peso":2.5,)", 0), 0u) << r.corpo;
        const uint64_t numero = NumeroDaLeitura(r.corpo);
        EXPECT_GT(numero, vendido + 1) << r.corpo;
        vendido = numero;
    }
}

TEST_F(Servidor, ItemQueFicaNoPratoNaoEVendidoDuasVezes) {
    ServirToledo({"--peso", "1.25"});
    const TRespostaHttp item = Get("/peso?estavel=1");
    ASSERT_EQ(item.codigo, 200) << item.corpo;
    const TRespostaHttp outra =
        Get("/peso?estavel=1&espera=1500&depois=" + std::to_string(NumeroDaLeitura(item.corpo)));
    EXPECT_EQ(outra.codigo, 504);
    EXPECT_EQ(
        SemExecucao(outra.corpo),
        R"({"erro":"Nenhum item novo em 1500 ms: o prato ainda não esvaziou depois do item anterior."})");
}

// Com PESO_MINIMO, o que fica até ele é prato vazio, nunca um item vendido.
TEST_F(Servidor, PesoAteOMinimoNuncaEVendido) {
    amb.GravarIni("[SERVIDOR]\nPESO_MINIMO=0,010\n");
    const std::string roteiro = amb.Pasta() + "/migalhas.txt";
    GravarArquivo(roteiro, "\\x0200005\\x03\n\\x0200000\\x03\n\\x0200010\\x03\n");
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    const std::string saude = Get("/saude").corpo;
    EXPECT_NE(saude.find(R"("peso_minimo":0.01,)"), std::string::npos) << saude;
    const TRespostaHttp r = Get("/peso?estavel=1&espera=2000&depois=0");
    EXPECT_EQ(r.codigo, 504) << r.corpo;
    EXPECT_EQ(
        SemExecucao(r.corpo),
        R"({"erro":"Nenhum item novo em 2000 ms: o prato esvaziou, mas nenhum item estável acima de PESO_MINIMO está nele agora."})");
    EXPECT_NE(amb.LerIni().find("PESO_MINIMO=0,010\n"), std::string::npos) << amb.LerIni();
}

// Uma estável guardada de antes nunca responde a quem pergunta agora, com a
// balança oscilando: ela espera a próxima (ou dá 504).
TEST_F(Servidor, EstavelGuardadaNaoRespondeComABalancaOscilando) {
    const std::string roteiro = amb.Pasta() + "/oscila.txt";
    std::string linhas = "\\x0201250\\x03\n";
    for (int i = 0; i < 40; ++i)
        linhas += "\\x02IIIII\\x03\n";
    GravarArquivo(roteiro, linhas);
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("estado":"sbOscilando")", corpo)) << corpo;
    ASSERT_GE(NumeroDaLeitura(corpo), 2u) << corpo; // a 1ª, estável, já está guardada
    const TRespostaHttp r = Get("/peso?estavel=1&espera=1000");
    EXPECT_EQ(r.codigo, 504) << r.corpo;
}

// O suporte pede o tráfego à página do PDV: as últimas linhas no formato da
// captura, com as mesmas regras de Host e Origin das outras rotas.
TEST_F(Servidor, TrafegoDasUltimasLeituras) {
    ServirToledo({"--peso", "1.25", "--instantaneo"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("peso":1.25)", corpo)) << corpo;
    const TRespostaHttp r = Get("/trafego");
    EXPECT_EQ(r.codigo, 200);
    EXPECT_EQ(r.Cabecalho("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.corpo.rfind("# zelq-trafego 1\n# porta=COM1 dispositivo=/dev/pts/", 0), 0u)
        << r.corpo;
    EXPECT_NE(r.corpo.find(" modelo=Toledo linha=9600 8N1 inicio="), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find(" > 05  |.|\n"), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find(" < 02 30 31 32 35 30 03  |.01250.|\n"), std::string::npos) << r.corpo;
    EXPECT_NE(r.corpo.find(" = purga\n"), std::string::npos) << r.corpo;
    // Nunca mais que as 1000 mais novas.
    size_t linhas = 0;
    for (char c : r.corpo)
        linhas += c == '\n';
    EXPECT_LE(linhas, 1002u);
    EXPECT_EQ(Get("/trafego", {"Host: loja.exemplo"}).codigo, 403);
    EXPECT_EQ(Get("/trafego", {"Origin: https://outra.exemplo"}).codigo, 403);
}

namespace {

// Um roteiro de N linhas com o quadro da Toledo de 'gramas'.
std::string Linhas(int n, const char* gramas) {
    std::string linhas;
    for (int i = 0; i < n; ++i)
        linhas += std::string("\\x02") + gramas + "\\x03\n";
    return linhas;
}

} // namespace

// O item que já saiu do prato nunca é vendido: depois=N responde só com a leitura
// de agora. O roteiro: prato vazio, 1,25 kg por 20 leituras, depois zero por 200.
TEST_F(Servidor, ItemQueJaSaiuNaoEVendido) {
    const std::string roteiro = amb.Pasta() + "/saiu.txt";
    GravarArquivo(roteiro, Linhas(2, "00000") + Linhas(20, "01250") + Linhas(200, "00000"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("peso":1.25)", corpo)) << corpo;
    ASSERT_TRUE(PesoChega(R"({"peso":0,)", corpo)) << corpo;
    const TRespostaHttp r = Get("/peso?estavel=1&depois=0&espera=500");
    EXPECT_EQ(r.codigo, 504) << r.corpo;
    EXPECT_NE(r.corpo.find("nenhum item estável acima de PESO_MINIMO"), std::string::npos)
        << r.corpo;
}

// Uma venda nova (a página recarregada) com depois=ultima nunca leva o item da
// venda anterior; depois sem estavel=1 e um HTTP/1.1 sem Host são recusados.
TEST_F(Servidor, DepoisDaUltimaNuncaVendeOMesmoItemDuasVezes) {
    const std::string roteiro = amb.Pasta() + "/dois.txt";
    GravarArquivo(roteiro, Linhas(3, "00000") + Linhas(6, "01250") + Linhas(3, "00000") +
                               Linhas(6, "02500"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    const TRespostaHttp a = Get("/peso?estavel=1&depois=ultima");
    ASSERT_EQ(a.codigo, 200) << a.corpo;
    const TRespostaHttp b = Get("/peso?estavel=1&depois=ultima");
    ASSERT_EQ(b.codigo, 200) << b.corpo;
    EXPECT_NE(NumeroDaLeitura(a.corpo), NumeroDaLeitura(b.corpo));
    // Entre os dois o prato esvaziou: são itens diferentes do roteiro.
    EXPECT_NE(a.corpo.substr(0, 14), b.corpo.substr(0, 14)) << a.corpo << "\n" << b.corpo;

    const TRespostaHttp semEstavel = Get("/peso?depois=5");
    EXPECT_EQ(semEstavel.codigo, 400);
    EXPECT_NE(semEstavel.corpo.find("estavel=1"), std::string::npos) << semEstavel.corpo;
    TConexaoHttp semHost(porta);
    semHost.EnviarBruto("GET /saude HTTP/1.1\r\n\r\n");
    EXPECT_EQ(semHost.Receber().codigo, 400);
    TConexaoHttp http10(porta);
    http10.EnviarBruto("GET /saude HTTP/1.0\r\n\r\n");
    EXPECT_EQ(http10.Receber().codigo, 200);
}

// Todo erro a uma origem listada vai com o CORS, e o 503 deixa a página ler o
// Retry-After. ORIGENS com a barra do fim vale; o que não é origem vira aviso.
TEST_F(Servidor, ErrosComCorsEOrigensNaFormaNormal) {
    amb.GravarIni("[SERVIDOR]\nORIGENS=http://127.0.0.1:18300/, pdv.local\n");
    ServirToledo({"--estado", "instavel"}, {"--conexoes", "1"});
    EXPECT_NE(erros.find("\"pdv.local\" em ORIGENS não é uma origem"), std::string::npos) << erros;
    const std::string origem = "Origin: http://127.0.0.1:18300";
    TConexaoHttp primeira(porta);
    primeira.Pedir("GET", "/peso?estavel=1&espera=300", {origem});
    const TRespostaHttp semEstavel = primeira.Receber();
    EXPECT_EQ(semEstavel.codigo, 504) << semEstavel.corpo;
    EXPECT_EQ(semEstavel.Cabecalho("Access-Control-Allow-Origin"), "http://127.0.0.1:18300");
    // A primeira segue aberta: a segunda passa do limite de 1.
    TConexaoHttp segunda(porta);
    segunda.Pedir("GET", "/saude", {origem});
    const TRespostaHttp lotado = segunda.Receber();
    EXPECT_EQ(lotado.codigo, 503) << lotado.corpo;
    EXPECT_EQ(lotado.Cabecalho("Access-Control-Allow-Origin"), "http://127.0.0.1:18300");
    EXPECT_EQ(lotado.Cabecalho("Vary"), "Origin");
    EXPECT_EQ(lotado.Cabecalho("Access-Control-Expose-Headers"), "Retry-After");
    EXPECT_EQ(lotado.Cabecalho("Retry-After"), "1");
    for (const char* alvo : {"/nada", "/peso?estavel=talvez"}) {
        primeira.Pedir("GET", alvo, {origem});
        const TRespostaHttp erro = primeira.Receber();
        EXPECT_GE(erro.codigo, 400) << alvo;
        EXPECT_EQ(erro.Cabecalho("Access-Control-Allow-Origin"), "http://127.0.0.1:18300") << alvo;
    }
}

// PESO_MINIMO só na forma de um valor decimal: 1e3 não é 1000 kg, é um aviso.
TEST_F(Servidor, PesoMinimoSoComoDecimal) {
    for (const char* valor : {"1e3", "-1", "0,0,1"}) {
        SCOPED_TRACE(valor);
        amb.GravarIni(std::string("[SERVIDOR]\nPESO_MINIMO=") + valor + "\n");
        erros.clear();
        ServirToledo({"--peso", "1"});
        EXPECT_NE(erros.find(std::string("PESO_MINIMO=\"") + valor + "\" não se lê como valor"),
                  std::string::npos)
            << erros;
        EXPECT_NE(Get("/saude").corpo.find(R"("peso_minimo":0,)"), std::string::npos);
        PararServidor();
        PararSimulador();
    }
}

// --gravar-origens grava ORIGENS na forma normal, sem mexer no resto do arquivo, e
// o servidor seguinte libera a origem gravada.
TEST_F(Servidor, GravarOrigensNoArquivoDado) {
    const std::string ini = amb.Pasta() + "/maquina/ZELQ.INI";
    std::filesystem::create_directories(amb.Pasta() + "/maquina");
    GravarArquivo(ini, "; da loja\r\n[SERVIDOR]\r\nORIGENS=http://velha\r\nPESO_MINIMO=0,010\r\n");
    QProcess p;
    p.setProcessEnvironment(srv.processEnvironment());
    p.start(Bin + "/zelq-servidor", {"--ini", QString::fromStdString(ini), "--gravar-origens",
                                     "HTTPS://PDV.exemplo/, http://caixa.exemplo:3000"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_NE(p.readAllStandardOutput().toStdString().find("gravada em " + ini), std::string::npos);
    EXPECT_EQ(LerArquivo(ini), "; da loja\r\n[SERVIDOR]\r\nORIGENS=https://pdv.exemplo, "
                               "http://caixa.exemplo:3000\r\nPESO_MINIMO=0,010\r\n");
    amb.LigarCom(1, Simulador({"--modelo", "toledo", "--peso", "1"}));
    Servir({"--ini", QString::fromStdString(ini), "--modelo", "toledo", "--porta", "COM1"});
    EXPECT_EQ(Get("/saude", {"Origin: http://caixa.exemplo:3000"})
                  .Cabecalho("Access-Control-Allow-Origin"),
              "http://caixa.exemplo:3000");
}

// O laço de venda do README, como a página o faz (com a origem dela): começa em
// depois=ultima e segue com o número de cada item. Três itens seguidos, cada um
// depois do prato vazio, e nenhum repetido.
TEST_F(Servidor, LacoDeVendaDoReadme) {
    amb.GravarIni("[SERVIDOR]\nORIGENS=https://pdv.minhaloja.com.br\n");
    const std::string roteiro = amb.Pasta() + "/caixa.txt";
    GravarArquivo(roteiro, Linhas(3, "00000") + Linhas(4, "01250") + Linhas(3, "00000") +
                               Linhas(4, "02500"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro)});
    std::string vendido = "ultima";
    std::string pesoAnterior;
    for (int item = 0; item < 3; ++item) {
        SCOPED_TRACE(item);
        const TRespostaHttp r = Get("/peso?estavel=1&espera=5000&depois=" + vendido,
                                    {"Origin: https://pdv.minhaloja.com.br"});
        ASSERT_EQ(r.codigo, 200) << r.corpo;
        EXPECT_EQ(r.Cabecalho("Access-Control-Allow-Origin"), "https://pdv.minhaloja.com.br");
        const std::string peso = r.corpo.substr(0, r.corpo.find(','));
        EXPECT_NE(peso, pesoAnterior) << r.corpo; // o roteiro alterna os dois itens
        pesoAnterior = peso;
        vendido = std::to_string(NumeroDaLeitura(r.corpo));
    }
}

// Dois pedidos esperando o próximo item ao mesmo tempo (duas abas do PDV): o item
// vai a um só; o outro segue esperando o próximo e recebe 504 no prazo.
TEST_F(Servidor, DoisPedidosEsperandoLevamUmItemSo) {
    const std::string roteiro = amb.Pasta() + "/um.txt";
    GravarArquivo(roteiro, Linhas(20, "00000") + Linhas(400, "00900"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"});
    TRespostaHttp a, b;
    {
        std::jthread pa([&] { a = Get("/peso?estavel=1&depois=ultima&espera=4000"); });
        std::jthread pb([&] { b = Get("/peso?estavel=1&depois=ultima&espera=4000"); });
    }
    ASSERT_TRUE((a.codigo == 200) != (b.codigo == 200)) << a.corpo << "\n" << b.corpo;
    const TRespostaHttp& vendido = a.codigo == 200 ? a : b;
    const TRespostaHttp& outro = a.codigo == 200 ? b : a;
    EXPECT_EQ(vendido.corpo.rfind(R"({"peso":0.9,)", 0), 0u) << vendido.corpo;
    EXPECT_EQ(outro.codigo, 504) << outro.corpo;
    EXPECT_NE(outro.corpo.find("o prato ainda não esvaziou"), std::string::npos) << outro.corpo;
}

// Um site de fora (sem Origin, com a Fetch Metadata que o Chromium manda num fetch
// no-cors) recebe 403 sem CORS e nunca leva o item; o PDV listado leva.
TEST_F(Servidor, OutroSiteNaoLevaOItem) {
    amb.GravarIni("[SERVIDOR]\nORIGENS=https://pdv.minhaloja.com.br\n");
    const std::string roteiro = amb.Pasta() + "/item.txt";
    GravarArquivo(roteiro, Linhas(3, "00000") + Linhas(400, "01250"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("peso":1.25)", corpo)) << corpo;
    const std::vector<std::string> deFora[] = {
        {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: no-cors", "Sec-Fetch-Dest: empty"},
        {"Sec-Fetch-Site: cross-site", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document"},
        {"Sec-Fetch-Site: same-site", "Sec-Fetch-Mode: no-cors", "Sec-Fetch-Dest: image"},
    };
    for (const auto& cabecalhos : deFora) {
        SCOPED_TRACE(cabecalhos[1]);
        const TRespostaHttp r = Get("/peso?estavel=1&depois=ultima&espera=2000", cabecalhos);
        EXPECT_EQ(r.codigo, 403) << r.corpo;
        EXPECT_FALSE(r.Tem("Access-Control-Allow-Origin"));
        EXPECT_NE(r.corpo.find("Pedido de outro site recusado"), std::string::npos) << r.corpo;
    }
    const TRespostaHttp caixa =
        Get("/peso?estavel=1&depois=ultima&espera=2000",
            {"Origin: https://pdv.minhaloja.com.br", "Sec-Fetch-Site: cross-site",
             "Sec-Fetch-Mode: cors", "Sec-Fetch-Dest: empty"});
    EXPECT_EQ(caixa.codigo, 200) << caixa.corpo;
    EXPECT_EQ(caixa.Cabecalho("Access-Control-Allow-Origin"), "https://pdv.minhaloja.com.br");
    // Sem Fetch Metadata (curl, um PDV nativo) tudo segue como antes.
    EXPECT_EQ(Get("/saude").codigo, 200);
}

// O servidor reinicia com a página guardando o número de um item da execução
// anterior: com a execução mandada, o número vale "desde o começo desta" (o
// próximo item depois de um prato vazio visto por ela); sem ela, um número acima
// do contador é 409.
TEST_F(Servidor, ReinicioNaoPrendeOCaixa) {
    const std::string roteiro = amb.Pasta() + "/caixa.txt";
    GravarArquivo(roteiro, Linhas(10, "00000") + Linhas(10, "00333"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"});
    std::string corpo;
    ASSERT_TRUE(EsperarAte(
        [&] {
            corpo = Get("/peso").corpo;
            return NumeroDaLeitura(corpo) >= 80;
        },
        30000))
        << corpo;
    const TRespostaHttp primeiro = Get("/peso?estavel=1&depois=ultima&espera=5000");
    ASSERT_EQ(primeiro.codigo, 200) << primeiro.corpo;
    const std::string depois = std::to_string(NumeroDaLeitura(primeiro.corpo));
    const std::string execucao = ExecucaoDe(primeiro.corpo);
    ASSERT_FALSE(execucao.empty()) << primeiro.corpo;

    PararServidor();
    erros.clear();
    Servir({"--modelo", "toledo", "--porta", "COM1", "--timeout", "300"});
    const TRespostaHttp semExecucao = Get("/peso?estavel=1&espera=5000&depois=" + depois);
    EXPECT_EQ(semExecucao.codigo, 409) << semExecucao.corpo;
    EXPECT_NE(semExecucao.corpo.find("comece de novo com depois=ultima"), std::string::npos)
        << semExecucao.corpo;
    const TRespostaHttp r =
        Get("/peso?estavel=1&espera=5000&depois=" + depois + "&execucao=" + execucao);
    ASSERT_EQ(r.codigo, 200) << r.corpo;
    EXPECT_EQ(r.corpo.rfind(R"({"peso":0.333,)", 0), 0u) << r.corpo;
    EXPECT_NE(ExecucaoDe(r.corpo), execucao);
    EXPECT_FALSE(ExecucaoDe(r.corpo).empty());
}

// Um item já no prato quando o servidor começa (nenhum prato vazio visto) nunca é
// vendido: nem a depois=ultima, nem a depois=0, nem a um número de outra execução.
TEST_F(Servidor, ItemNoPratoNaPartidaNaoEVendido) {
    ServirToledo({"--peso", "1.25", "--instantaneo"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("peso":1.25)", corpo)) << corpo;
    for (const char* depois : {"ultima", "0", "57&execucao=0123456789abcdef"}) {
        SCOPED_TRACE(depois);
        const TRespostaHttp r = Get(std::string("/peso?estavel=1&espera=700&depois=") + depois);
        EXPECT_EQ(r.codigo, 504) << r.corpo;
        EXPECT_NE(r.corpo.find("o prato ainda não esvaziou"), std::string::npos) << r.corpo;
    }
}

// Com a balança muda, quem espera um peso estável ou o próximo item recebe um 504
// que diz que a balança não responde, e não que o prato não esvaziou.
TEST_F(Servidor, BalancaMudaDizQueNaoResponde) {
    ServirToledo({"--estado", "mudo"}, {"--timeout", "200"});
    std::string corpo;
    ASSERT_TRUE(PesoChega(R"("estado":"sbFalha")", corpo)) << corpo;
    for (const char* alvo :
         {"/peso?estavel=1&espera=600&depois=ultima", "/peso?estavel=1&espera=600"}) {
        SCOPED_TRACE(alvo);
        const TRespostaHttp r = Get(alvo);
        EXPECT_EQ(r.codigo, 504) << r.corpo;
        EXPECT_NE(r.corpo.find("em 600 ms: a balança não responde: "), std::string::npos)
            << r.corpo;
    }
}

namespace {

// O laço de venda do README, tal como está lá (o bloco js de "No navegador").
std::string CodigoDoReadme(uint16_t porta) {
    std::string readme = LerArquivo(std::string(ZELQ_FONTES) + "/README.md");
    const size_t secao = readme.find("### No navegador");
    const size_t inicio = readme.find("```js\n", secao);
    const size_t fim = readme.find("\n```", inicio + 6);
    if (secao == std::string::npos || inicio == std::string::npos || fim == std::string::npos)
        return "";
    std::string codigo = readme.substr(inicio + 6, fim - inicio - 6);
    const std::string padrao = "http://127.0.0.1:8089";
    for (size_t p = codigo.find(padrao); p != std::string::npos; p = codigo.find(padrao, p))
        codigo.replace(p, padrao.size(), "http://127.0.0.1:" + std::to_string(porta));
    return codigo;
}

// O que a página escreve no console e os erros dela vão para /relato.
const char* const Relator = R"(<script>
const relatar = (t) => fetch("/relato?t=" + encodeURIComponent(t));
console.log = (...partes) => relatar(partes.join(" "));
console.error = (...partes) => relatar("erro: " + partes.join(" "));
window.addEventListener("error", (e) => relatar("erro: " + e.message));
window.addEventListener("unhandledrejection", (e) => relatar("erro: " + e.reason));
</script>
)";

} // namespace

// No Chromium: a página do caixa roda o laço do README enquanto outra página, de
// outro site, tenta levar o item com fetch no-cors sem parar. O caixa leva os três
// itens, um depois do outro, e o ataque nunca leva nenhum.
TEST_F(Servidor, NoChromiumOLacoDoReadmeEOutroSite) {
#if defined(__SANITIZE_THREAD__)
    // O TSan não deixa um processo com threads (as do servidor de páginas) criar
    // outro que as crie; o navegador não tem nada de threads do servidor a mostrar.
    GTEST_SKIP() << "sem o navegador sob o ThreadSanitizer";
#endif
    const char* const chromium = "/usr/bin/chromium";
    ASSERT_TRUE(std::filesystem::exists(chromium)) << "falta o Chromium (make deps o instala)";
    teste::TServidorDePaginas paginas;
    ASSERT_NE(paginas.Porta(), 0);
    const std::string origem = "http://127.0.0.1:" + std::to_string(paginas.Porta());
    amb.GravarIni("[SERVIDOR]\nORIGENS=" + origem + "\n");
    const std::string roteiro = amb.Pasta() + "/caixa.txt";
    GravarArquivo(roteiro, Linhas(20, "00000") + Linhas(30, "01250") + Linhas(20, "00000") +
                               Linhas(30, "02500"));
    ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"});
    const std::string codigo = CodigoDoReadme(porta);
    ASSERT_NE(codigo.find("proximoItem"), std::string::npos);
    paginas.Pagina("/caixa.html",
                   std::string("<!doctype html><meta charset=\"utf-8\"><title>Caixa</title>"
                               "<div id=\"peso\"></div><div id=\"aviso\"></div>") +
                       Relator +
                       "<script>new MutationObserver(() => relatar(\"visor: \" + "
                       "document.querySelector(\"#peso\").textContent)).observe("
                       "document.querySelector(\"#peso\"), {childList: true});</script>"
                       "<script type=\"module\">\n" +
                       codigo + "\n</script>");
    const std::string venda =
        "http://127.0.0.1:" + std::to_string(porta) + "/peso?estavel=1&depois=ultima&espera=10000";
    paginas.Pagina(
        "/ataque.html",
        std::string("<!doctype html><meta charset=\"utf-8\"><title>Outro site</title>") + Relator +
            "<script>\n(async () => {\n  await fetch(\"" + origem +
            "/eco\", {mode: \"no-cors\"});\n  for (;;) {\n    const t0 = performance.now();\n"
            "    try { await fetch(\"" +
            venda +
            "\", {mode: \"no-cors\"}); } catch {}\n"
            "    relatar(\"ataque \" + Math.round(performance.now() - t0));\n"
            "    await new Promise((p) => setTimeout(p, 50));\n  }\n})();\n</script>");

    // Um navegador por página, cada um com o seu perfil, sem a rede de fora.
    std::vector<std::unique_ptr<QProcess>> navegadores;
    std::vector<std::unique_ptr<TPastaTemporaria>> perfis;
    const auto abrir = [&](const std::string& url) {
        perfis.push_back(std::make_unique<TPastaTemporaria>());
        auto& p = navegadores.emplace_back(std::make_unique<QProcess>());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(chromium,
                 {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--user-data-dir=" + QString::fromStdString(perfis.back()->Caminho()),
                  QString::fromStdString(url)});
        ASSERT_TRUE(p->waitForStarted());
    };
    // O outro site no loopback por outro nome (localhost): outro site para o navegador.
    abrir("http://localhost:" + std::to_string(paginas.Porta()) + "/ataque.html");
    ASSERT_TRUE(EsperarAte(
        [&] {
            const auto r = paginas.Relatos();
            return std::count_if(r.begin(), r.end(), [](const std::string& t) {
                       return t.rfind("ataque ", 0) == 0;
                   }) >= 3;
        },
        30000));
    abrir(origem + "/caixa.html");
    const auto vendidos = [&] {
        std::vector<std::string> itens;
        for (const std::string& r : paginas.Relatos())
            if (r.find(" kg") != std::string::npos && r.rfind("visor", 0) != 0)
                itens.push_back(r);
        return itens;
    };
    const bool vendeu = EsperarAte(
        [&] {
            const auto r = paginas.Relatos();
            return vendidos().size() >= 3 &&
                   std::any_of(r.begin(), r.end(),
                               [](const std::string& t) { return t.rfind("visor: ", 0) == 0; });
        },
        60000);
    std::string saida;
    for (auto& p : navegadores) {
        p->kill();
        p->waitForFinished(5000);
        saida += p->readAll().toStdString();
    }
    // Cada pedido do ataque foi recusado na hora: nenhum ficou esperando um item
    // (o que levaria segundos, até o próximo item ou a espera de 10 s).
    std::string relatos;
    int maisLongo = 0;
    for (const std::string& r : paginas.Relatos()) {
        if (r.rfind("ataque ", 0) == 0)
            maisLongo = std::max(maisLongo, StrToInt(r.substr(7)));
        else
            relatos += r + "\n";
    }
    EXPECT_LT(maisLongo, 1000);
    ASSERT_TRUE(vendeu) << relatos << saida;
    // O roteiro alterna os dois itens, com o prato vazio entre eles: onde ele estava
    // quando o caixa abriu decide qual vem primeiro.
    const auto itens = vendidos();
    ASSERT_EQ(itens.size(), 3u) << relatos;
    const bool comeca125 = itens[0] == "tomate 1.25 kg";
    EXPECT_EQ(itens, (std::vector<std::string>{comeca125 ? "tomate 1.25 kg" : "tomate 2.5 kg",
                                               comeca125 ? "banana 2.5 kg" : "banana 1.25 kg",
                                               comeca125 ? "queijo 1.25 kg" : "queijo 2.5 kg"}))
        << relatos;
    EXPECT_EQ(relatos.find("erro:"), std::string::npos) << relatos;
    // O que o Chromium manda num fetch no-cors de outro site: a Fetch Metadata, sem Origin.
    const auto ecos = paginas.Ecos();
    ASSERT_EQ(ecos.size(), 1u);
    EXPECT_NE(ecos[0].find("Sec-Fetch-Site: cross-site\r\n"), std::string::npos) << ecos[0];
    EXPECT_NE(ecos[0].find("Sec-Fetch-Mode: no-cors\r\n"), std::string::npos) << ecos[0];
    EXPECT_EQ(ecos[0].find("Origin:"), std::string::npos) << ecos[0];
    std::cout << "O Chromium, num fetch no-cors de outro site:\n" << ecos[0];
}

namespace {

// Roda 'f' numa thread que entrou na rede do processo 'pid': setns muda só a
// thread que o chama, e o resto do teste segue na rede da máquina.
void NaRedeDe(pid_t pid, const std::function<void()>& f) {
    std::jthread([&] {
        const int fd =
            ::open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const int entrou = ::setns(fd, CLONE_NEWNET);
        ::close(fd);
        ASSERT_EQ(entrou, 0) << std::strerror(errno);
        f();
    });
}

} // namespace

// Além do loopback, numa rede só do teste (unshare -n, um par veth com 10.231.0.1):
// sem o token nenhum pedido leva o item nem lê o peso, nem os que uma página de
// outro site manda sem Origin nem Fetch Metadata (um <img> numa página http://); um
// Host de outro nome é recusado mesmo com o token (DNS rebinding); o caixa com o
// token vende, e o visor ao vivo entra com um bilhete.
TEST_F(Servidor, AlemDoLoopbackSoComToken) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a rede própria do teste (unshare -n) pede root";
    const std::string token = "Zm9vYmFyLWJhei1xdXV4LTAxMjM0NTY3";
    const std::string arquivo = amb.Pasta() + "/token";
    GravarArquivo(arquivo, token + "\n");
    const std::string roteiro = amb.Pasta() + "/caixa.txt";
    GravarArquivo(roteiro, Linhas(20, "00000") + Linhas(400, "01250"));
    amb.LigarCom(1, Simulador({"--modelo", "toledo", "--roteiro", QString::fromStdString(roteiro),
                               "--instantaneo"}));
    const char* const endereco = "10.231.0.1";
    srv.start("unshare",
              {"-n", "sh", "-c",
               "ip link set lo up && ip link add zq0 type veth peer name zq1 && "
               "ip addr add 10.231.0.1/24 dev zq0 && ip link set zq0 up && ip link set zq1 up && "
               "exec \"$0\" \"$@\"",
               Bin + "/zelq-servidor", "--modelo", "toledo", "--porta", "COM1", "--timeout", "300",
               "--escutar", QString(endereco) + ":0", "--token-arquivo",
               QString::fromStdString(arquivo)});
    ASSERT_TRUE(srv.waitForStarted());
    porta = EsperarAnuncio(srv, erros);
    ASSERT_NE(porta, 0) << erros;
    EXPECT_EQ(erros.find(token), std::string::npos) << erros;

    const std::string host = "Host: " + std::string(endereco) + ":" + std::to_string(porta);
    const std::string bearer = "Authorization: Bearer " + token;
    const auto pedir = [&](const std::string& alvo, std::vector<std::string> extras) {
        TConexaoHttp c(porta, endereco);
        c.Pedir("GET", alvo, extras);
        return c.Receber();
    };
    char nome[256] = {};
    ::gethostname(nome, sizeof nome - 1);
    NaRedeDe(srv.processId(), [&] {
        ASSERT_TRUE(EsperarAte(
            [&] {
                return pedir("/peso", {host, bearer}).corpo.find(R"("peso":1.25)") !=
                       std::string::npos;
            },
            15000));
        const std::string venda = "/peso?estavel=1&depois=ultima&espera=1500";
        struct Caso {
            const char* nome;
            std::vector<std::string> cabecalhos;
            int codigo;
        } casos[] = {
            {"sem nada", {host}, 401},
            {"<img> de uma página http://", {host, "Accept: image/avif,image/webp,*/*"}, 401},
            {"token errado", {host, "Authorization: Bearer " + token + "x"}, 401},
            {"token na consulta errado", {host, "X-Nada: 1"}, 401},
            {"rebinding com o token",
             {"Host: balanca.evil.test:" + std::to_string(porta), bearer},
             403},
            {"o nome desta máquina sem o token",
             {"Host: " + std::string(nome) + ":" + std::to_string(porta)},
             401},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            const TRespostaHttp r = pedir(venda, c.cabecalhos);
            EXPECT_EQ(r.codigo, c.codigo) << r.corpo;
            EXPECT_EQ(r.corpo.find("\"peso\""), std::string::npos) << r.corpo;
        }
        // Nenhum deles levou o item: o caixa o recebe, pelo IP e pelo nome da máquina.
        const TRespostaHttp caixa = pedir(venda, {host, bearer});
        EXPECT_EQ(caixa.codigo, 200) << caixa.corpo;
        EXPECT_EQ(caixa.corpo.rfind(R"({"peso":1.25,)", 0), 0u) << caixa.corpo;
        EXPECT_EQ(
            pedir("/saude", {"Host: " + std::string(nome) + ":" + std::to_string(porta), bearer})
                .codigo,
            200);

        // O visor ao vivo: um bilhete pedido com o token abre /eventos uma vez.
        const TRespostaHttp dado = pedir("/bilhete", {host, bearer});
        ASSERT_EQ(dado.codigo, 200) << dado.corpo;
        const auto m = QRegularExpression(R"re("bilhete":"([0-9a-f]{32})")re")
                           .match(QString::fromStdString(dado.corpo));
        ASSERT_TRUE(m.hasMatch()) << dado.corpo;
        const std::string eventos = "/eventos?bilhete=" + m.captured(1).toStdString();
        TConexaoHttp fluxo(porta, endereco);
        fluxo.Pedir("GET", eventos, {host});
        EXPECT_NE(fluxo.LerAte(R"(data: {"peso":1.25,)", 10000).find(R"(data: {"peso":1.25,)"),
                  std::string::npos)
            << fluxo.Recebido();
        EXPECT_EQ(pedir(eventos, {host}).codigo, 401); // uma vez só
    });
}

namespace {

// Páginas por HTTPS, como as de um PDV na nuvem: o openssl s_server -WWW serve os
// arquivos da pasta em que roda, com um certificado feito agora. Só o navegador do
// teste confia nele, pela chave (--ignore-certificate-errors-spki-list).
class TPaginasHttps {
public:
    TPaginasHttps() {
        const QString pasta = QString::fromStdString(fPasta.Caminho());
        QProcess certificado;
        certificado.setWorkingDirectory(pasta);
        certificado.start("sh", {"-c", "openssl req -x509 -newkey ec -pkeyopt "
                                       "ec_paramgen_curve:prime256v1 -nodes -keyout chave.pem "
                                       "-out cert.pem -days 1 -subj /CN=127.0.0.1 -addext "
                                       "subjectAltName=IP:127.0.0.1 2>/dev/null && "
                                       "openssl x509 -in cert.pem -pubkey -noout | openssl pkey "
                                       "-pubin -outform der | openssl dgst -sha256 -binary | "
                                       "base64"});
        if (!certificado.waitForFinished(20000) || certificado.exitCode() != 0)
            return;
        Chave = certificado.readAllStandardOutput().trimmed().toStdString();
        fServidor.setWorkingDirectory(pasta);
        fServidor.start("openssl", {"s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert",
                                    "cert.pem", "-key", "chave.pem"});
        const QRegularExpression aceita("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        std::string saida;
        EsperarAte(
            [&] {
                fServidor.waitForReadyRead(50);
                saida += fServidor.readAllStandardOutput().toStdString();
                const auto m = aceita.match(QString::fromStdString(saida));
                if (m.hasMatch())
                    Porta = static_cast<uint16_t>(m.captured(1).toInt());
                return Porta != 0 || fServidor.state() == QProcess::NotRunning;
            },
            10000);
    }
    ~TPaginasHttps() {
        fServidor.kill();
        fServidor.waitForFinished(5000);
    }
    std::string Origem() const { return "https://127.0.0.1:" + std::to_string(Porta); }
    void Pagina(const std::string& nome, const std::string& html) {
        GravarArquivo(fPasta.Caminho() + "/" + nome, html);
    }

    uint16_t Porta = 0;
    std::string Chave; // sha256 da chave pública, em base64

private:
    TPastaTemporaria fPasta;
    QProcess fServidor;
};

// A página do caixa com o laço do README; o console.log dele vai para #vendas.
std::string PaginaDoCaixa(const std::string& codigo) {
    return "<!doctype html><meta charset=\"utf-8\"><title>Caixa</title><div id=\"peso\"></div>"
           "<div id=\"aviso\"></div><pre id=\"vendas\"></pre><script>console.log = (...p) => "
           "(document.querySelector(\"#vendas\").textContent += p.join(\" \") + \"\\n\");"
           "</script><script type=\"module\">\n" +
           codigo + "\n</script>";
}

std::string Texto(TChromium& c, const std::string& seletor) {
    const auto v = c.Avaliar("document.querySelector(\"" + seletor + "\").textContent");
    return v ? v->toString().toStdString() : "(sem resposta)";
}

} // namespace

// O PDV na nuvem: a página do caixa por HTTPS, de uma origem que o Chromium trata
// como site público da internet, com o laço do README. Sem a permissão de rede
// local o pedido nem sai do navegador, e o aviso diz que é o navegador (não o
// servidor); com ela (pelo DevTools ou pela política gerenciada) vende item após
// item; antes de o servidor subir, o aviso diz que ele não responde; de uma origem
// fora de ORIGENS, diz qual acrescentar.
TEST_F(Servidor, PdvNaNuvemNoChromium) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sem o navegador sob o ThreadSanitizer";
#endif
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/chromium")) << "falta o Chromium";
    TPaginasHttps pdv, outro;
    ASSERT_NE(pdv.Porta, 0);
    ASSERT_NE(outro.Porta, 0);
    amb.GravarIni("[SERVIDOR]\nORIGENS=" + pdv.Origem() + "\n");
    const uint16_t portaDaBalanca = PortaLivre();
    const std::string codigo = CodigoDoReadme(portaDaBalanca);
    ASSERT_NE(codigo.find("porQueNaoFoi"), std::string::npos);
    pdv.Pagina("caixa.html", PaginaDoCaixa(codigo));
    outro.Pagina("caixa.html", PaginaDoCaixa(codigo));
    const auto opcoes = [&](std::string politica = "") {
        TOpcoesDoChromium o;
        o.largura = 1000;
        o.altura = 700;
        o.argumentos = {"--ignore-certificate-errors-spki-list=" + pdv.Chave + "," + outro.Chave,
                        "--ip-address-space-overrides=127.0.0.1:" + std::to_string(pdv.Porta) +
                            "=public,127.0.0.1:" + std::to_string(outro.Porta) + "=public"};
        o.politica = std::move(politica);
        return o;
    };
    const auto avisoTem = [](const std::string& trecho) {
        return "document.querySelector(\"#aviso\").textContent.includes(" +
               QJsonDocument(QJsonArray{QString::fromStdString(trecho)})
                   .toJson(QJsonDocument::Compact)
                   .mid(1)
                   .chopped(1)
                   .toStdString() +
               ")";
    };
    const std::string tresVendas =
        "document.querySelector(\"#vendas\").textContent.split(\"\\n\").length > 3";

    {
        SCOPED_TRACE("sem a permissão");
        TChromium c(opcoes());
        ASSERT_TRUE(c.Pronto());
        ASSERT_TRUE(c.Abrir(pdv.Origem() + "/caixa.html"));
        EXPECT_EQ(c.Avaliar("window.isSecureContext").value_or(false).toBool(), true);
        // Sem quem responda à pergunta (headless), a permissão fica por perguntar ou
        // negada: o aviso diz, nos dois casos, que é a rede local do navegador.
        EXPECT_TRUE(c.EsperarVerdade(
            "document.querySelector(\"#aviso\").textContent.toLowerCase().includes(\"rede "
            "local\")",
            15000))
            << Texto(c, "#aviso");
        EXPECT_EQ(Texto(c, "#aviso").find("servidor"), std::string::npos) << Texto(c, "#aviso");
    }
    {
        SCOPED_TRACE("com a permissão pelo DevTools");
        TChromium c(opcoes());
        ASSERT_TRUE(c.Pronto());
        ASSERT_TRUE(c.Conceder(pdv.Origem(), {"loopbackNetwork"}));
        ASSERT_TRUE(c.Abrir(pdv.Origem() + "/caixa.html"));
        EXPECT_TRUE(c.EsperarVerdade(avisoTem("O servidor da balança não responde"), 15000))
            << Texto(c, "#aviso");
        const std::string roteiro = amb.Pasta() + "/caixa.txt";
        GravarArquivo(roteiro, Linhas(20, "00000") + Linhas(30, "01250") + Linhas(20, "00000") +
                                   Linhas(30, "02500"));
        ServirToledo({"--roteiro", QString::fromStdString(roteiro), "--instantaneo"},
                     {"--escutar", "127.0.0.1:" + QString::number(portaDaBalanca)});
        EXPECT_TRUE(c.EsperarVerdade(tresVendas, 60000))
            << Texto(c, "#vendas") << "\naviso: " << Texto(c, "#aviso");
        const std::string vendas = Texto(c, "#vendas");
        for (const char* produto : {"tomate ", "banana ", "queijo "})
            EXPECT_NE(vendas.find(produto), std::string::npos) << vendas;
        // O visor ao vivo também passou pela permissão.
        EXPECT_TRUE(
            c.EsperarVerdade("document.querySelector(\"#peso\").textContent !== \"\"", 10000));
        // Nenhum erro além dos pedidos de antes de o servidor subir.
        for (const std::string& erro : c.Erros())
            EXPECT_NE(erro.find("ERR_CONNECTION_REFUSED"), std::string::npos) << erro;
    }
    if (::geteuid() == 0) {
        SCOPED_TRACE("com a permissão pela política gerenciada");
        TChromium c(opcoes(R"({"LocalNetworkAccessAllowedForUrls": [")" + pdv.Origem() + "\"]}"));
        ASSERT_TRUE(c.Pronto());
        ASSERT_TRUE(c.Abrir(pdv.Origem() + "/caixa.html"));
        EXPECT_TRUE(c.EsperarVerdade(tresVendas, 60000))
            << Texto(c, "#vendas") << "\naviso: " << Texto(c, "#aviso");
    }
    {
        SCOPED_TRACE("de uma origem fora de ORIGENS");
        TChromium c(opcoes());
        ASSERT_TRUE(c.Pronto());
        ASSERT_TRUE(c.Conceder(outro.Origem(), {"loopbackNetwork"}));
        ASSERT_TRUE(c.Abrir(outro.Origem() + "/caixa.html"));
        EXPECT_TRUE(c.EsperarVerdade(avisoTem("Origem não permitida: " + outro.Origem()), 15000))
            << Texto(c, "#aviso");
        EXPECT_EQ(Texto(c, "#vendas"), "");
    }
}
