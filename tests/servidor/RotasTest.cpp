// As rotas, o instantâneo e o endereço de escuta, sem soquete.
#include "servidor/Rotas.h"
#include "platform/Conversao.h"
#include "servidor/Escuta.h"
#include "servidor/Instantaneo.h"
#include "servidor/Soquete.h"
#include "tests/servidor/LeituraDeTeste.h"

#include "platform/Erros.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelq;
using namespace zelq::teste;

namespace {

std::string Valor(const TResposta& r, const std::string& nome) {
    for (const auto& [chave, valor] : r.cabecalhos)
        if (chave == nome)
            return valor;
    return "";
}

bool Tem(const TResposta& r, const std::string& nome) {
    for (const auto& c : r.cabecalhos)
        if (c.first == nome)
            return true;
    return false;
}

TPedido Pedido(std::string metodo, std::string caminho, TCabecalhos consulta = {},
               std::optional<std::string> host = {}, std::optional<std::string> origem = {},
               std::optional<std::string> cabecalhosPedidos = {}) {
    TPedido p;
    p.metodo = std::move(metodo);
    p.caminho = std::move(caminho);
    p.consulta = std::move(consulta);
    p.host = std::move(host);
    p.origem = std::move(origem);
    p.cabecalhosPedidos = std::move(cabecalhosPedidos);
    // Sem Host, um cliente HTTP/1.0: no 1.1 o Host é obrigatório.
    if (!p.host)
        p.versao = "HTTP/1.0";
    return p;
}

TPedido Http11(TPedido p) {
    p.versao = "HTTP/1.1";
    return p;
}

// Como o navegador manda: de onde vem o pedido e em que modo.
TPedido DoNavegador(TPedido p, std::string sitio, std::string modo) {
    p.sitio = std::move(sitio);
    p.modo = std::move(modo);
    return p;
}

TPedido DoisHosts(TPedido p) {
    p.hosts = 2;
    return p;
}

} // namespace

TEST(Rotas, CodigoERotaDeCadaPedido) {
    const TAcesso acesso{true, {"http://pdv.local:3000", "https://loja.exemplo"}};
    struct Caso {
        const char* nome;
        TPedido pedido;
        int codigo;
        TRota rota;
        int espera;
    } casos[] = {
        {"peso", Pedido("GET", "/peso", {}, "127.0.0.1:8089", {}), 200, TRota::Peso, 0},
        {"estável com espera",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"espera", "1500"}}, "localhost", {}), 200,
         TRota::PesoEstavel, 1500},
        {"espera acima do máximo",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"espera", "99999999999999"}}, {}, {}), 200,
         TRota::PesoEstavel, 10000},
        {"estável sem espera", Pedido("GET", "/peso", {{"estavel", "1"}}, {}, {}), 200,
         TRota::PesoEstavel, 10000},
        {"espera com zeros à esquerda",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"espera", "000500"}}, {}, {}), 200,
         TRota::PesoEstavel, 500},
        {"espera só zeros",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"espera", "0000000"}}, {}, {}), 200,
         TRota::PesoEstavel, 0},
        {"depois", Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "0042"}}, {}, {}), 200,
         TRota::PesoEstavel, 10000},
        {"depois sem número", Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "x"}}, {}, {}),
         400, TRota::Pronta, 0},
        {"depois=ultima", Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "ultima"}}, {}, {}),
         200, TRota::PesoEstavel, 10000},
        {"depois sem estavel", Pedido("GET", "/peso", {{"depois", "5"}}, {}, {}), 400,
         TRota::Pronta, 0},
        {"depois com estavel=0",
         Pedido("GET", "/peso", {{"estavel", "0"}, {"depois", "5"}}, {}, {}), 400, TRota::Pronta,
         0},
        {"HTTP/1.1 sem Host", Http11(Pedido("GET", "/peso", {}, {}, {})), 400, TRota::Pronta, 0},
        {"HTTP/1.1 com Host", Http11(Pedido("GET", "/peso", {}, "localhost", {})), 200, TRota::Peso,
         0},
        {"depois enorme",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "99999999999999999999999"}}, {}, {}),
         400, TRota::Pronta, 0},
        {"Host de outro endereço de loopback", Pedido("GET", "/peso", {}, "127.0.0.2:8089", {}),
         200, TRota::Peso, 0},
        {"estavel=0", Pedido("GET", "/peso", {{"estavel", "0"}}, {}, {}), 200, TRota::Peso, 0},
        {"espera com estavel=0",
         Pedido("GET", "/peso", {{"estavel", "0"}, {"espera", "x"}}, {}, {}), 400, TRota::Pronta,
         0},
        {"espera negativa", Pedido("GET", "/peso", {{"estavel", "1"}, {"espera", "-5"}}, {}, {}),
         400, TRota::Pronta, 0},
        {"estavel=sim", Pedido("GET", "/peso", {{"estavel", "sim"}}, {}, {}), 400, TRota::Pronta,
         0},
        {"eventos", Pedido("GET", "/eventos", {}, "[::1]:8089", {}), 200, TRota::Eventos, 0},
        {"saúde", Pedido("GET", "/saude", {}, {}, {}), 200, TRota::Saude, 0},
        {"tráfego", Pedido("GET", "/trafego", {}, {}, {}), 200, TRota::Trafego, 0},
        {"caminho desconhecido", Pedido("GET", "/peso/", {}, {}, {}), 404, TRota::Pronta, 0},
        {"raiz", Pedido("GET", "/", {}, {}, {}), 404, TRota::Pronta, 0},
        {"POST", Pedido("POST", "/peso", {}, {}, {}), 405, TRota::Pronta, 0},
        {"HEAD", Pedido("HEAD", "/saude", {}, {}, {}), 200, TRota::Saude, 0},
        {"HEAD da venda", Pedido("HEAD", "/peso", {{"estavel", "1"}, {"depois", "ultima"}}, {}, {}),
         200, TRota::PesoEstavel, 10000},
        {"espera sem estavel", Pedido("GET", "/peso", {{"espera", "500"}}, {}, {}), 400,
         TRota::Pronta, 0},
        {"execucao sem estavel", Pedido("GET", "/peso", {{"execucao", "ab"}}, {}, {}), 400,
         TRota::Pronta, 0},
        {"execucao sem depois",
         Pedido("GET", "/peso", {{"estavel", "1"}, {"execucao", "ab"}}, {}, {}), 400, TRota::Pronta,
         0},
        {"dois Host", DoisHosts(Http11(Pedido("GET", "/saude", {}, "localhost", {}))), 400,
         TRota::Pronta, 0},
        // Fetch Metadata: só o CORS de uma origem listada passa vindo de outro site.
        {"no-cors de outro site",
         DoNavegador(Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "ultima"}}, {}, {}),
                     "cross-site", "no-cors"),
         403, TRota::Pronta, 0},
        {"link de outro site",
         DoNavegador(Pedido("GET", "/saude", {}, {}, {}), "cross-site", "navigate"), 403,
         TRota::Pronta, 0},
        {"mesmo site sem origem",
         DoNavegador(Pedido("GET", "/peso", {}, {}, {}), "same-site", "cors"), 403, TRota::Pronta,
         0},
        {"no-cors da origem listada",
         DoNavegador(Pedido("GET", "/peso", {}, {}, "https://loja.exemplo"), "cross-site",
                     "no-cors"),
         403, TRota::Pronta, 0},
        {"CORS da origem listada",
         DoNavegador(Pedido("GET", "/peso", {}, {}, "https://loja.exemplo"), "cross-site", "cors"),
         200, TRota::Peso, 0},
        {"preflight da origem listada",
         DoNavegador(Pedido("OPTIONS", "/peso", {}, {}, "http://pdv.local:3000"), "same-site",
                     "cors"),
         204, TRota::Pronta, 0},
        {"digitado na barra", DoNavegador(Pedido("GET", "/saude", {}, {}, {}), "none", "navigate"),
         200, TRota::Saude, 0},
        {"DELETE em caminho desconhecido", Pedido("DELETE", "/x", {}, {}, {}), 405, TRota::Pronta,
         0},
        {"OPTIONS sem origem", Pedido("OPTIONS", "/peso", {}, {}, {}), 403, TRota::Pronta, 0},
        {"preflight listado", Pedido("OPTIONS", "/peso", {}, {}, "https://loja.exemplo"), 204,
         TRota::Pronta, 0},
        {"preflight listado, caminho desconhecido",
         Pedido("OPTIONS", "/x", {}, {}, "https://loja.exemplo"), 404, TRota::Pronta, 0},
        {"preflight não listado", Pedido("OPTIONS", "/peso", {}, {}, "https://outra.exemplo"), 403,
         TRota::Pronta, 0},
        {"origem não listada", Pedido("GET", "/peso", {}, {}, "https://loja.exemplo.evil"), 403,
         TRota::Pronta, 0},
        {"origem vazia", Pedido("GET", "/peso", {}, {}, ""), 403, TRota::Pronta, 0},
        {"origem null", Pedido("GET", "/peso", {}, {}, "null"), 403, TRota::Pronta, 0},
        {"Host de fora", Pedido("GET", "/peso", {}, "balanca.exemplo", {}), 403, TRota::Pronta, 0},
        {"Host com loopback no começo", Pedido("GET", "/peso", {}, "127.0.0.1.exemplo", {}), 403,
         TRota::Pronta, 0},
        {"Host de fora vence a origem listada",
         Pedido("GET", "/peso", {}, "x.exemplo:8089", "https://loja.exemplo"), 403, TRota::Pronta,
         0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const TResposta r = Rotear(c.pedido, acesso);
        EXPECT_EQ(r.codigo, c.codigo) << r.corpo;
        EXPECT_EQ(r.rota, c.rota);
        EXPECT_EQ(r.esperaMs, c.espera);
        if (std::string(c.nome) == "depois") {
            EXPECT_TRUE(r.proximoItem);
            EXPECT_EQ(r.depois, std::optional<uint64_t>(42));
        }
        if (std::string(c.nome).find("HEAD") == 0) {
            EXPECT_TRUE(r.semCorpo);
        }
        if (std::string(c.nome).find("outro site") != std::string::npos ||
            std::string(c.nome).find("no-cors") == 0) {
            // Nem o erro a página lê.
            EXPECT_FALSE(Tem(r, "Access-Control-Allow-Origin"));
            EXPECT_NE(r.corpo.find("Sec-Fetch-Site"), std::string::npos) << r.corpo;
        }
        if (std::string(c.nome) == "depois=ultima") {
            EXPECT_TRUE(r.proximoItem);
            EXPECT_EQ(r.depois, std::nullopt);
        }
        EXPECT_EQ(Valor(r, "Cache-Control"), "no-store");
        if (r.rota == TRota::Pronta && r.codigo != 204) {
            EXPECT_EQ(r.corpo.rfind("{\"erro\":\"", 0), 0u) << r.corpo;
            EXPECT_EQ(Valor(r, "Content-Type"), "application/json; charset=utf-8");
        }
        if (r.codigo == 405) {
            EXPECT_EQ(Valor(r, "Allow"), "GET, HEAD, OPTIONS");
        }
    }
}

TEST(Rotas, CorsSoParaOrigemListada) {
    const TAcesso acesso{true, {"http://pdv.local:3000"}};
    TPedido p = Pedido("GET", "/peso", {}, "localhost:8089", "http://pdv.local:3000");
    TResposta r = Rotear(p, acesso);
    EXPECT_EQ(r.codigo, 200);
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://pdv.local:3000");
    EXPECT_EQ(Valor(r, "Vary"), "Origin");

    p.origem = "http://pdv.local:3001";
    r = Rotear(p, acesso);
    EXPECT_EQ(r.codigo, 403);
    EXPECT_FALSE(Tem(r, "Access-Control-Allow-Origin"));

    p.origem.reset();
    r = Rotear(p, acesso);
    EXPECT_FALSE(Tem(r, "Access-Control-Allow-Origin"));
    EXPECT_FALSE(Tem(r, "Vary"));

    // Preflight: os métodos e só nomes de cabeçalho devolvidos.
    p = Pedido("OPTIONS", "/eventos", {}, {}, "http://pdv.local:3000", "cache-control, x-caixa");
    r = Rotear(p, acesso);
    EXPECT_EQ(r.codigo, 204);
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://pdv.local:3000");
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Methods"), "GET, HEAD, OPTIONS");
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Headers"), "cache-control, x-caixa");
    EXPECT_TRUE(r.corpo.empty());
    EXPECT_FALSE(Tem(r, "Access-Control-Allow-Private-Network"));
    p.redePrivada = true;
    EXPECT_EQ(Valor(Rotear(p, acesso), "Access-Control-Allow-Private-Network"), "true");
    p.redePrivada = false;
    p.cabecalhosPedidos = "x\"; y";
    EXPECT_FALSE(Tem(Rotear(p, acesso), "Access-Control-Allow-Headers"));

    // Fora do loopback a regra do Host não vale (o endereço já é da rede).
    const TAcesso rede{false, {}};
    EXPECT_EQ(Rotear(Pedido("GET", "/saude", {}, "caixa3.loja", {}), rede).codigo, 200);
}

TEST(Rotas, CabecalhoGrandeDa431) {
    TPedido p = Pedido("GET", "/peso", {}, "localhost", {});
    p.tamanhoDoCabecalho = LimiteDoCabecalho;
    EXPECT_EQ(Rotear(p, {}).codigo, 200);
    p.tamanhoDoCabecalho = LimiteDoCabecalho + 1;
    EXPECT_EQ(Rotear(p, {}).codigo, 431);
}

TEST(Rotas, HostsEOrigens) {
    struct Caso {
        const char* host;
        bool loopback;
    } casos[] = {
        {"localhost", true},
        {"LocalHost:8089", true},
        {"127.0.0.1", true},
        {"127.0.0.1:1", true},
        {"[::1]", true},
        {"[::1]:8089", true},
        {"localhost:", false},
        {"localhost:80a", false},
        {"127.0.0.2", true},
        {"127.1.2.3:8089", true},
        {"127.0.0.256", false},
        {"127.0.0", false},
        {"128.0.0.1", false},
        {"127.0.0.1.evil.com", false},
        {"0127.0.0.1", false},
        {"::1", false},
        {"[::1", false},
        {"", false},
        {"localhost.", false},
        {"evil.com", false},
        {"evil.com:127.0.0.1", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(HostDeLoopback(c.host), c.loopback) << c.host;

    EXPECT_EQ(ListaDeOrigens(""), std::vector<std::string>{});
    std::vector<std::string> invalidas;
    EXPECT_EQ(ListaDeOrigens(" http://a:1 ,, https://b ,HTTP://127.0.0.1:18300/, pdv.local, "
                             "https://x/pagina, ftp://c, https://d:443",
                             &invalidas),
              (std::vector<std::string>{"http://a:1", "https://b", "http://127.0.0.1:18300",
                                        "https://d"}));
    EXPECT_EQ(invalidas, (std::vector<std::string>{"pdv.local", "https://x/pagina", "ftp://c"}));
}

// Origens comparadas na forma normal: a barra do fim, a caixa do esquema e do
// nome e a porta padrão não mudam quem é quem.
TEST(Rotas, OrigensNaFormaNormal) {
    struct Caso {
        const char* texto;
        std::optional<std::string> normal;
    } casos[] = {
        {"http://127.0.0.1:18300/", "http://127.0.0.1:18300"},
        {"HTTPS://Loja.Exemplo", "https://loja.exemplo"},
        {"http://loja:80", "http://loja"},
        {"https://loja:443/", "https://loja"},
        {"http://loja:443", "http://loja:443"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://[::1]", "http://[::1]"},
        {"http://[::1]:80/", "http://[::1]"},
        {"HTTP://[::1]:8080/", "http://[::1]:8080"},
        {"http://loja:080", "http://loja"},
        {"http://loja:99999", std::nullopt},
        {"http://loja:", std::nullopt},
        {"http://", std::nullopt},
        {"http://loja/caixa", std::nullopt},
        {"loja", std::nullopt},
        {"null", std::nullopt},
        {"file://x", std::nullopt},
        {"http://lo ja", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(OrigemNormal(c.texto), c.normal) << c.texto;
    // A configuração com a barra do fim casa com o que o navegador manda.
    const TAcesso acesso{true, ListaDeOrigens("http://127.0.0.1:18300/")};
    const TResposta r =
        Rotear(Pedido("GET", "/peso", {}, "127.0.0.1:8089", "http://127.0.0.1:18300"), acesso);
    EXPECT_EQ(r.codigo, 200) << r.corpo;
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://127.0.0.1:18300");
}

// O número de depois diante da execução: de outra execução (ou acima do
// contador) com a execução mandada vale desde o começo; sem ela, acima do
// contador é 409.
TEST(Rotas, DepoisDeOutraExecucao) {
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
        {"ultima", {}, "e0", true, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TResposta r;
        r.rota = TRota::PesoEstavel;
        r.proximoItem = true;
        r.depois = c.depois;
        r.execucao = c.execucao;
        EXPECT_EQ(AjustarDepois(r, "e1", 50), c.segue);
        EXPECT_EQ(r.depois, c.fica);
        if (!c.segue) {
            EXPECT_EQ(r.codigo, 409);
            EXPECT_EQ(r.rota, TRota::Pronta);
            EXPECT_NE(r.corpo.find("comece de novo com depois=ultima"), std::string::npos)
                << r.corpo;
        }
    }
}

TEST(Rotas, CorposEmJson) {
    TLeituraServida l = Leitura(2.5);
    l.resposta = "\x02"
                 "02500\x03";
    l.lidoEm = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797405000123));
    const auto agora = l.lidoEmMonotonico + std::chrono::milliseconds(42);
    EXPECT_EQ(
        LeituraEmJson(l, agora),
        R"({"peso":2.5,"resposta":"02303235303003","estado":"sbEstavel","status":"Peso Estável.","modelo":"Toledo","lido_em":"2026-12-16T07:10:00.123Z","idade_ms":42,"leitura":0})");
    std::string comExecucao = LeituraEmJson(l, agora);
    AcrescentarExecucao(comExecucao, "0a1b");
    EXPECT_TRUE(comExecucao.ends_with(R"(,"leitura":0,"execucao":"0a1b"})")) << comExecucao;
    EXPECT_EQ(EventoDaLeitura(l, agora, "0a1b"), "data: " + comExecucao + "\n\n");
    std::string vazio = "{}", texto = "ok";
    AcrescentarExecucao(vazio, "x");
    AcrescentarExecucao(texto, "x");
    EXPECT_EQ(vazio, R"({"execucao":"x"})");
    EXPECT_EQ(texto, "ok");
    EXPECT_EQ(DataUtc(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(DataUtc(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1))),
              "1969-12-31T23:59:59.999Z");

    TSaude s{"COM1", "/dev/ttyUSB0", true, 7, 2, {}};
    EXPECT_EQ(
        SaudeEmJson(s, agora),
        R"({"porta":"COM1","dispositivo":"/dev/ttyUSB0","aberta":true,"leituras":7,"falhas":2,"ultima_ms":null,"versao":")" ZELQ_VERSAO
        R"(","peso_minimo":0})");
    s.ultima = agora - std::chrono::milliseconds(300);
    EXPECT_NE(SaudeEmJson(s, agora).find(R"("ultima_ms":300,)"), std::string::npos);

    TResposta r;
    ResponderPeso(r, std::nullopt, agora);
    EXPECT_EQ(r.codigo, 503);
    EXPECT_EQ(r.corpo.rfind("{\"erro\":", 0), 0u);
    r.esperaMs = 700;
    ResponderPesoEstavel(r, std::nullopt, agora);
    EXPECT_EQ(r.codigo, 504);
    EXPECT_EQ(r.corpo, R"({"erro":"Nenhuma leitura estável em 700 ms."})");
}

TEST(Instantaneo, SaudeEsperaPelaEstavelEMudancas) {
    TInstantaneo inst;
    EXPECT_FALSE(inst.Ultima());
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    // Uma estável já publicada não serve a quem chega depois dela.
    inst.Publicar(Leitura(1.5));
    EXPECT_FALSE(inst.EsperarEstavel(inst.NumeroAtual(), logo()));
    for (double peso : {-1.0, -1.0, -9.0, 2.0, 2.0, -1.0})
        inst.Publicar(Leitura(peso));
    EXPECT_EQ(inst.Ultima()->numero, 7u);
    const TSaude s = inst.Saude();
    EXPECT_EQ(s.leituras, 7u);
    EXPECT_EQ(s.falhas, 1u);
    // A estável mais recente depois da 1ª, mesmo com outra leitura por cima.
    const auto estavel = inst.EsperarEstavel(1, logo());
    ASSERT_TRUE(estavel);
    EXPECT_EQ(estavel->numero, 6u);
    EXPECT_EQ(estavel->peso, 2.0);

    uint64_t cursor = 0;
    std::vector<double> pesos;
    for (const auto& m : inst.EsperarMudancas(cursor, logo()))
        pesos.push_back(m.peso);
    EXPECT_EQ(pesos, (std::vector<double>{1.5, -1.0, -9.0, 2.0, -1.0}));
    EXPECT_EQ(cursor, 7u);
    EXPECT_TRUE(inst.EsperarMudancas(cursor, logo()).empty());
    inst.Publicar(Leitura(-1.0)); // igual à anterior: não é mudança
    EXPECT_TRUE(inst.EsperarMudancas(cursor, logo()).empty());
}

// A regra da venda: o próximo item é a leitura de agora, estável e acima do
// mínimo, depois de o prato esvaziar (estável até o mínimo, ou negativo) desde a
// leitura vendida. Uma leitura que já não é a última nunca é o item.
TEST(Instantaneo, ProximoItemSoDepoisDoPratoVazio) {
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    using F = TFaltaDoItem;
    struct Caso {
        const char* nome;
        std::vector<double> leituras; // a 1ª é a vendida (número 1)
        double minimo;
        std::optional<double> item;
        F falta;
    } casos[] = {
        {"o mesmo item parado", {1.25, 1.25, 1.25}, 0, {}, F::PratoNaoEsvaziou},
        {"oscilou sem esvaziar", {1.25, -1, 1.3, 1.25}, 0, {}, F::PratoNaoEsvaziou},
        {"esvaziou e veio outro", {1.25, -1, 0, -1, 2.5, 2.5}, 0, 2.5, F::Nenhuma},
        {"esvaziou e o mesmo peso voltou", {1.25, 0, 1.25}, 0, 1.25, F::Nenhuma},
        {"negativo conta como vazio", {1.25, -2, 0.75}, 0, 0.75, F::Nenhuma},
        {"falha não esvazia", {1.25, -9, 0.75}, 0, {}, F::PratoNaoEsvaziou},
        {"esvaziou e nada ainda", {1.25, 0, 0, -1}, 0, {}, F::SemItemEstavel},
        {"até o mínimo é vazio", {1.25, 0.004, 0.75}, 0.005, 0.75, F::Nenhuma},
        {"até o mínimo nunca é item", {1.25, 0, 0.005, 0.004}, 0.005, {}, F::SemItemEstavel},
        // O item que já saiu do prato não é vendido: a leitura de agora é o zero.
        {"o item já saiu", {1.25, 0, 2.5, 2.5, 0}, 0, {}, F::SemItemEstavel},
        {"o item oscila agora", {1.25, 0, 2.5, -1}, 0, {}, F::SemItemEstavel},
        {"a balança não responde", {1.25, 0, -9}, 0, {}, F::BalancaEmFalha},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TInstantaneo inst;
        inst.DefinirPesoMinimo(c.minimo);
        for (double peso : c.leituras)
            inst.Publicar(Leitura(peso));
        const TProximoItem item = inst.EsperarProximoItem(1, logo());
        ASSERT_EQ(item.leitura.has_value(), c.item.has_value());
        if (item.leitura) {
            EXPECT_EQ(item.leitura->peso, *c.item);
            EXPECT_EQ(item.leitura->numero, c.leituras.size()); // a última
        }
        EXPECT_EQ(item.falta, c.falta);
    }
    EXPECT_EQ(TInstantaneo().Saude().pesoMinimo, 0);
}

// O prato vazio é lembrado pelo número, por mais leituras que venham depois; e
// depois=ultima (sem número) é depois do último item dado.
TEST(Instantaneo, VazioLembradoEUltimoItemDado) {
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    TInstantaneo inst;
    inst.Publicar(Leitura(1.25));
    inst.Publicar(Leitura(0));
    for (int i = 0; i < 2000; ++i)
        inst.Publicar(Leitura(2.48));
    const TProximoItem item = inst.EsperarProximoItem(1, logo());
    ASSERT_TRUE(item.leitura);
    EXPECT_EQ(item.leitura->numero, 2002u);
    // Uma venda nova que não guardou o número não leva o mesmo item de novo.
    EXPECT_EQ(inst.EsperarProximoItem(std::nullopt, logo()).falta, TFaltaDoItem::PratoNaoEsvaziou);
    inst.Publicar(Leitura(0));
    inst.Publicar(Leitura(0.75));
    const TProximoItem outro = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(outro.leitura);
    EXPECT_EQ(outro.leitura->peso, 0.75);
    inst.Parar();
    EXPECT_EQ(inst.EsperarProximoItem(std::nullopt, logo()).falta, TFaltaDoItem::Parando);
}

// Cada item vai a um pedido só: dois esperando juntos (o mesmo número ou
// depois=ultima) não levam o mesmo; a venda desfeita (a resposta não chegou)
// devolve o item a quem espera.
TEST(Instantaneo, UmItemParaUmPedidoEVendaDesfeita) {
    TInstantaneo inst;
    inst.Publicar(Leitura(0));
    const auto prazo = TRelogioMonotonico::now() + std::chrono::seconds(3);
    TProximoItem a, b;
    {
        std::jthread pa([&] { a = inst.EsperarProximoItem(std::nullopt, prazo); });
        std::jthread pb([&] { b = inst.EsperarProximoItem(1, prazo); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inst.Publicar(Leitura(0.9));
    }
    ASSERT_NE(a.leitura.has_value(), b.leitura.has_value());
    const TProximoItem& vendido = a.leitura ? a : b;
    EXPECT_EQ(vendido.leitura->numero, 2u);
    EXPECT_EQ((a.leitura ? b : a).falta, TFaltaDoItem::PratoNaoEsvaziou);

    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    inst.DesfazerVenda(vendido);
    const TProximoItem outra = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(outra.leitura);
    EXPECT_EQ(outra.leitura->numero, 2u);
    // Desfazer uma venda que já não é a última não devolve nada.
    inst.Publicar(Leitura(0));
    inst.Publicar(Leitura(0.5));
    const TProximoItem seguinte = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(seguinte.leitura);
    inst.DesfazerVenda(outra);
    EXPECT_FALSE(inst.EsperarProximoItem(std::nullopt, logo()).leitura);
    // Quem esperava acorda com o item devolvido.
    TProximoItem acordou;
    {
        std::jthread espera([&] {
            acordou =
                inst.EsperarProximoItem(2, TRelogioMonotonico::now() + std::chrono::seconds(30));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inst.DesfazerVenda(seguinte);
    }
    ASSERT_TRUE(acordou.leitura);
    EXPECT_EQ(acordou.leitura->numero, 4u);
}

TEST(Instantaneo, QuemEsperaAcordaComALeituraEComOParar) {
    TInstantaneo inst;
    const auto longe = TRelogioMonotonico::now() + std::chrono::seconds(60);
    std::optional<TLeituraServida> recebida;
    {
        std::jthread espera([&] { recebida = inst.EsperarEstavel(0, longe); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        inst.Publicar(Leitura(-1));
        inst.Publicar(Leitura(0.75));
    }
    ASSERT_TRUE(recebida);
    EXPECT_EQ(recebida->peso, 0.75);

    // Quem desiste (o cliente fechou) volta sem esperar o prazo.
    EXPECT_FALSE(inst.EsperarEstavel(2, longe, [] { return true; }));

    bool voltou = false;
    {
        std::jthread espera([&] {
            uint64_t cursor = inst.NumeroAtual();
            voltou = inst.EsperarMudancas(cursor, longe).empty();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        inst.Parar();
    }
    EXPECT_TRUE(voltou);
    EXPECT_FALSE(inst.EsperarEstavel(0, longe)); // parado: nenhuma espera prende
}

TEST(Escuta, EnderecosAceitosERecusados) {
    struct Caso {
        const char* texto;
        const char* endereco;
        int porta;
        bool ipv6, loopback;
    } bons[] = {
        {"127.0.0.1:8089", "127.0.0.1", 8089, false, true},
        {"localhost:0", "127.0.0.1", 0, false, true},
        {"127.1.2.3:80", "127.1.2.3", 80, false, true},
        {"[::1]:8089", "::1", 8089, true, true},
        {"0.0.0.0:8089", "0.0.0.0", 8089, false, false},
        {"192.168.0.10:65535", "192.168.0.10", 65535, false, false},
        {"[::]:8089", "::", 8089, true, false},
    };
    for (const auto& c : bons) {
        SCOPED_TRACE(c.texto);
        const TEnderecoDeEscuta e = LerEscuta(c.texto);
        EXPECT_EQ(e.endereco, c.endereco);
        EXPECT_EQ(e.porta, c.porta);
        EXPECT_EQ(e.ipv6, c.ipv6);
        EXPECT_EQ(e.loopback, c.loopback);
    }
    EXPECT_EQ(LerEscuta("[::1]:80").Texto(), "[::1]:80");
    for (const char* ruim :
         {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:80x", "::1:8089",
          "[::1:8089", "caixa.local:8089", "127.1:8089", ":8089"})
        EXPECT_THROW(LerEscuta(ruim), EZelqErro) << ruim;
}

TEST(Escuta, PortaEmUsoDizOQueFazer) {
    TEnderecoDeEscuta e = LerEscuta("127.0.0.1:0");
    const TSoquete fd = AbrirEscuta(e);
    ASSERT_NE(fd, MHD_INVALID_SOCKET);
    EXPECT_NE(e.porta, 0);
    TEnderecoDeEscuta outra = e;
    try {
        AbrirEscuta(outra);
        ADD_FAILURE() << "abriu a mesma porta duas vezes";
    } catch (const EZelqErro& erro) {
        EXPECT_NE(std::string(erro.what()).find("já usa essa porta"), std::string::npos)
            << erro.what();
    }
    FecharSoquete(fd);
}
