// As rotas da balança sem soquete: os argumentos de /peso, o número de outra
// execução, os corpos em JSON e a tabela que o servidor serve.
#include "servidor/Rotas.h"
#include "platform/Conversao.h"
#include "servidor/Instantaneo.h"
#include "tests/servidor/LeituraDeTeste.h"

#include <gtest/gtest.h>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Takes the first header whose name matches exactly, case included. An absent header gives an
// empty string, so the comparisons with a content type below fail instead of passing by accident.
std::string Valor(const TResposta& r, const std::string& nome) {
    for (const auto& [chave, valor] : r.cabecalhos)
        if (chave == nome)
            return valor;
    return "";
}

// Builds the request as the routes see it, with the query already split into pairs, so no HTTP
// parsing is exercised here. Other routes are reached by changing caminho on the result.
TPedido Peso(TCabecalhos consulta, std::string metodo = "GET") {
    TPedido p;
    p.metodo = std::move(metodo);
    p.caminho = "/peso";
    p.consulta = std::move(consulta);
    p.host = "localhost";
    return p;
}

} // namespace

// Each row goes through LerPedidoDePeso with a fresh TPedidoDePeso. On refused rows only the code
// and the error body are checked; their estavel and espera columns are ignored.
TEST(Rotas, ArgumentosDoPeso) {
    struct Caso {
        const char* nome;
        TCabecalhos consulta;
        int codigo; // 0: valeu
        bool estavel;
        // Expected wait in milliseconds after the limits are applied: 99999999999999 is cut to
        // 10000, a stable request without espera also gets 10000, and "0000000" stays 0 instead of
        // becoming the default.
        int espera;
    } casos[] = {
        {"peso", {}, 0, false, 0},
        {"estável com espera", {{"estavel", "1"}, {"espera", "1500"}}, 0, true, 1500},
        {"espera acima do máximo",
         {{"estavel", "1"}, {"espera", "99999999999999"}},
         0,
         true,
         10000},
        {"estável sem espera", {{"estavel", "1"}}, 0, true, 10000},
        {"espera com zeros à esquerda", {{"estavel", "1"}, {"espera", "000500"}}, 0, true, 500},
        {"espera só zeros", {{"estavel", "1"}, {"espera", "0000000"}}, 0, true, 0},
        {"depois", {{"estavel", "1"}, {"depois", "0042"}}, 0, true, 10000},
        {"depois sem número", {{"estavel", "1"}, {"depois", "x"}}, 400, true, 0},
        {"depois=ultima", {{"estavel", "1"}, {"depois", "ultima"}}, 0, true, 10000},
        {"depois sem estavel", {{"depois", "5"}}, 400, false, 0},
        {"depois com estavel=0", {{"estavel", "0"}, {"depois", "5"}}, 400, false, 0},
        {"depois enorme", {{"estavel", "1"}, {"depois", "99999999999999999999999"}}, 400, true, 0},
        {"estavel=0", {{"estavel", "0"}}, 0, false, 0},
        {"espera com estavel=0", {{"estavel", "0"}, {"espera", "x"}}, 400, false, 0},
        {"espera negativa", {{"estavel", "1"}, {"espera", "-5"}}, 400, true, 0},
        {"estavel=sim", {{"estavel", "sim"}}, 400, false, 0},
        {"espera sem estavel", {{"espera", "500"}}, 400, false, 0},
        {"execucao sem estavel", {{"execucao", "ab"}}, 400, false, 0},
        {"execucao sem depois", {{"estavel", "1"}, {"execucao", "ab"}}, 400, true, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TPedidoDePeso p;
        const auto erro = LerPedidoDePeso(Peso(c.consulta), p);
        EXPECT_EQ(erro ? erro->codigo : 0, c.codigo);
        if (erro) {
            // rfind with position 0 matches only at the start, so this is a prefix test on the
            // JSON error body.
            EXPECT_EQ(erro->corpo.rfind("{\"erro\":\"", 0), 0u) << erro->corpo;
            continue;
        }
        EXPECT_EQ(p.estavel, c.estavel);
        EXPECT_EQ(p.esperaMs, c.espera);
        // The row's name selects what is expected, so renaming a row changes the test. Two
        // accepted rows start with "depois": "0042" must be read as decimal 42, while "ultima"
        // sets proximoItem and leaves the number empty.
        const std::string nome = c.nome;
        EXPECT_EQ(p.proximoItem, nome.starts_with("depois"));
        EXPECT_EQ(p.depois, nome == "depois" ? std::optional<uint64_t>(42) : std::nullopt);
    }
}

// O número de depois diante da execução: de outra execução (ou acima do
// contador) com a execução mandada vale desde o começo; sem ela, acima do
// contador é 409.
TEST(Rotas, DepoisDeOutraExecucao) {
    // An empty depois stands for "ultima" and an empty execucao for a request that sent none. fica
    // is the number left in the request after the call, which a conflict does not alter.
    struct Caso {
        const char* nome;
        std::optional<uint64_t> depois;
        std::optional<std::string> execucao;
        bool segue;
        std::optional<uint64_t> fica;
    } casos[] = {
        {"desta execução", 40, "e1", true, 40},
        {"de outra execução", 40, "e0", true, 0},
        {"de outra, abaixo do contador", 5, "e0", true, 0},
        {"desta, acima do contador", 900, "e1", true, 0},
        {"sem execução, até o contador", 50, {}, true, 50},
        {"sem execução, acima do contador", 51, {}, false, 51},
        {"sem execução, o maior número", UINT64_MAX, {}, false, UINT64_MAX},
        {"ultima", {}, "e0", true, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TPedidoDePeso p;
        p.estavel = p.proximoItem = true;
        p.depois = c.depois;
        p.execucao = c.execucao;
        // The running execution is "e1" and its counter stands at 50. With "e1", 40 is kept but
        // 900 falls back to 0; without an execution, 50 still passes and 51 is the first number
        // refused.
        const auto conflito = AjustarDepois(p, "e1", 50);
        EXPECT_EQ(!conflito, c.segue);
        EXPECT_EQ(p.depois, c.fica);
        if (conflito) {
            EXPECT_EQ(conflito->codigo, 409);
            EXPECT_NE(conflito->corpo.find("comece de novo com depois=ultima"), std::string::npos)
                << conflito->corpo;
            // O número como foi mandado: sem sinal, nunca o negativo do mesmo valor.
            EXPECT_NE(conflito->corpo.find("A leitura " + UIntToStr(*c.depois) + " de depois"),
                      std::string::npos)
                << conflito->corpo;
        }
    }
}

TEST(Rotas, CorposEmJson) {
    TLeitura l = Leitura(2.5, 7);
    // The literal is split because a hex escape takes every hex digit that follows: joined, \x02
    // would swallow the digits of the weight. The JSON shows these bytes in hexadecimal, 02 to 03.
    l.resposta = "\x02"
                 "02500\x03";
    l.quando = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797405000123));
    // The age comes from the monotonic clock, so the fixed calendar time set above does not affect
    // it: 42 ms later gives idade_ms 42.
    const auto agora = l.quandoMonotonico + std::chrono::milliseconds(42);
    // A leitura do laço (o número dele) e a idade.
    EXPECT_EQ(
        LeituraServidaEmJson(l, agora),
        R"({"peso":2.5,"resposta":"02303235303003","estado":"sbEstavel","status":"Peso Estável.","modelo":"Toledo","leitura":7,"lido_em":"2026-12-16T07:10:00.123Z","idade_ms":42})");
    std::string comExecucao = LeituraServidaEmJson(l, agora);
    AcrescentarExecucao(comExecucao, "0a1b");
    EXPECT_TRUE(comExecucao.ends_with(R"(,"idade_ms":42,"execucao":"0a1b"})")) << comExecucao;
    // An event is the same body, execution included, on one data line; the blank line ends it.
    EXPECT_EQ(EventoDaLeitura(l, agora, "0a1b"), "data: " + comExecucao + "\n\n");
    // An empty object must gain the field without a leading comma, and text that is not an object
    // must stay as it was.
    std::string vazio = "{}", texto = "ok";
    AcrescentarExecucao(vazio, "x");
    AcrescentarExecucao(texto, "x");
    EXPECT_EQ(vazio, R"({"execucao":"x"})");
    EXPECT_EQ(texto, "ok");
    EXPECT_EQ(DataUtc(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    // One millisecond before the epoch must round down to the previous second, giving 59.999;
    // truncating towards zero would leave a negative fraction.
    EXPECT_EQ(DataUtc(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              "1969-12-31T23:59:59.999Z");

    // No last reading yet, so ultima_ms is null rather than 0, which would look like a reading
    // made just now.
    TSaude s{"COM1", "/dev/ttyUSB0", true, 7, 2, {}};
    EXPECT_EQ(
        SaudeEmJson(s, agora),
        R"({"porta":"COM1","dispositivo":"/dev/ttyUSB0","aberta":true,"leituras":7,"falhas":2,"ultima_ms":null,"versao":")" ZELQ_VERSAO
        R"(","peso_minimo":0})");
    s.ultima = agora - std::chrono::milliseconds(300);
    EXPECT_NE(SaudeEmJson(s, agora).find(R"("ultima_ms":300,)"), std::string::npos);

    // A null reading means there is nothing to serve: 503 for the plain weight, and 504 with the
    // wait in the message for the stable one.
    TResposta r = RespostaDePeso(nullptr, agora);
    EXPECT_EQ(r.codigo, 503);
    EXPECT_EQ(r.corpo.rfind("{\"erro\":", 0), 0u);
    r = RespostaDePesoEstavel(nullptr, agora, 700);
    EXPECT_EQ(r.codigo, 504);
    EXPECT_EQ(r.corpo, R"({"erro":"Nenhuma leitura estável em 700 ms."})");
}

// A tabela da balança atrás do portão: cada caminho com o tipo dele, o número
// do laço na resposta, e a venda devolvida quando não foi entregue.
TEST(Rotas, TabelaDaBalanca) {
    TInstantaneo inst;
    TAnelDeTrafego trafego(10);
    // The readings published further down show up in the answers, so the routes work on inst
    // itself and it must outlive them.
    const TTabelaDeRotas rotas = RotasDaBalanca(inst, trafego);
    const TContextoDoPedido ctx{[] { return false; }, [] { return false; }};
    const auto pedir = [&](TPedido p) { return Encaminhar(p, {}, rotas, ctx); };

    EXPECT_EQ(pedir(Peso({})).codigo, 503);
    // The empty plate at 40 comes before the item at 41 on purpose: an item is sold only after the
    // plate has been seen empty.
    inst.Publicar(Leitura(0, 40));
    inst.Publicar(Leitura(1.25, 41));
    TResposta r = pedir(Peso({}));
    EXPECT_EQ(r.codigo, 200);
    EXPECT_NE(r.corpo.find(R"("leitura":41,)"), std::string::npos) << r.corpo;
    EXPECT_EQ(Valor(r, "Content-Type"), TipoJson);

    TPedido p = Peso({});
    p.caminho = "/saude";
    // leituras counts publications, so it is 2 here even though the latest reading is number 41.
    EXPECT_NE(pedir(p).corpo.find(R"("leituras":2,)"), std::string::npos);
    p.caminho = "/trafego";
    EXPECT_EQ(Valor(pedir(p), "Content-Type"), "text/plain; charset=utf-8");
    p.caminho = "/eventos";
    r = pedir(p);
    EXPECT_EQ(Valor(r, "Content-Type"), "text/event-stream; charset=utf-8");
    EXPECT_TRUE(r.fluxo);
    // The stream's body already holds the current reading as its first event, so a new listener
    // need not wait for a change.
    EXPECT_TRUE(r.corpo.starts_with(R"(data: {"peso":1.25,)")) << r.corpo;

    // O item vai a quem pediu; não entregue, volta para o próximo.
    r = pedir(Peso({{"estavel", "1"}, {"depois", "39"}, {"espera", "0"}}));
    // With depois=39 the empty plate at 40 is recent enough, so item 41 is delivered at once even
    // with a wait of 0.
    ASSERT_EQ(r.codigo, 200) << r.corpo;
    ASSERT_TRUE(r.aoTerminar);
    // The first answer is still pending and holds the item, so a second buyer finds nothing.
    EXPECT_EQ(pedir(Peso({{"estavel", "1"}, {"depois", "ultima"}, {"espera", "0"}})).codigo, 504);
    // false reports that the answer was not delivered, which puts the item back on sale for the
    // next request.
    r.aoTerminar(false);
    EXPECT_EQ(pedir(Peso({{"estavel", "1"}, {"depois", "ultima"}, {"espera", "0"}})).codigo, 200);
}
