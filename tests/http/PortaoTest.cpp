// O portão da camada HTTP, sem soquete: quem pode perguntar, o método, os
// limites, o CORS; e o endereço de escuta.
#include "http/Portao.h"
#include "http/Bilhetes.h"
#include "http/Escuta.h"
#include "http/Soquete.h"
#include "platform/Erros.h"

#include <gtest/gtest.h>

using namespace zelq;

namespace {

// Names are matched exactly, case included, and the first match wins. An absent header and an
// empty one both give "", so tests that need to tell them apart use Tem.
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

// The optional arguments separate a header that was not sent from one sent empty: {} for the
// origin means no Origin, while "" is an empty Origin, which the gate refuses. The same goes for
// the host, and only a missing one lowers the version to HTTP/1.0.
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

// Applied after Pedido, it restores version 1.1 on a request without Host, the combination that
// must give 400.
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
    // Only the count changes; host still holds a single valid name, so a refusal can come only
    // from the duplicate.
    p.hosts = 2;
    return p;
}

// Uma tabela de rotas que só diz qual atendeu: o portão é o que se testa.
TTabelaDeRotas Rotas() {
    TTabelaDeRotas rotas;
    for (const char* caminho : {"/peso", "/eventos", "/saude"})
        rotas.push_back({caminho, [caminho](const TPedido&, const TContextoDoPedido&) {
                             // The answer repeats the path, so a body containing "rota" proves
                             // that a route really ran. The captured pointer refers to a string
                             // literal and stays valid after the loop.
                             TResposta r;
                             r.corpo = std::string("{\"rota\":\"") + caminho + "\"}";
                             return r;
                         }});
    return rotas;
}

TAcesso Acesso(bool loopback, std::vector<std::string> origens, std::string onde = "") {
    TAcesso a;
    a.loopback = loopback;
    a.origens = std::move(origens);
    // An empty text keeps the default that TAcesso brings for the place named in refusals.
    if (!onde.empty())
        a.ondeFicamAsOrigens = std::move(onde);
    return a;
}

// The route table is built again on each call and the fake routes ignore their context, so
// anything remembered between two requests lives in the access object, such as its ticket store.
TResposta Rotear(const TPedido& p, const TAcesso& acesso) {
    return Encaminhar(p, acesso, Rotas(), {[] { return false; }, [] { return false; }});
}

} // namespace

// O portão de cada pedido: o código, e a rota só quando ele passa.
TEST(Portao, CodigoDeCadaPedido) {
    // The last argument is the name that the refusal of an unlisted origin must mention; it is
    // checked after the loop.
    const TAcesso acesso =
        Acesso(true, {"http://pdv.local:3000", "https://loja.exemplo"}, "ORIGENS");
    // Many cases leave Host out, which HTTP/1.0 allows, so that the code depends only on the rule
    // being tested. The order of the rules shows too: an unknown path gives 405 for DELETE but 404
    // for GET, and a foreign Host gives 403 even with a listed origin.
    struct Caso {
        const char* nome;
        TPedido pedido;
        int codigo;
    } casos[] = {
        {"peso", Pedido("GET", "/peso", {}, "127.0.0.1:8089", {}), 200},
        {"HTTP/1.1 sem Host", Http11(Pedido("GET", "/peso", {}, {}, {})), 400},
        {"HTTP/1.1 com Host", Http11(Pedido("GET", "/peso", {}, "localhost", {})), 200},
        {"Host de outro endereço de loopback", Pedido("GET", "/peso", {}, "127.0.0.2:8089", {}),
         200},
        {"eventos", Pedido("GET", "/eventos", {}, "[::1]:8089", {}), 200},
        {"caminho desconhecido", Pedido("GET", "/peso/", {}, {}, {}), 404},
        {"raiz", Pedido("GET", "/", {}, {}, {}), 404},
        {"POST", Pedido("POST", "/peso", {}, {}, {}), 405},
        {"HEAD", Pedido("HEAD", "/saude", {}, {}, {}), 200},
        {"dois Host", DoisHosts(Http11(Pedido("GET", "/saude", {}, "localhost", {}))), 400},
        // Fetch Metadata: só o CORS de uma origem listada passa vindo de outro site.
        {"no-cors de outro site",
         DoNavegador(Pedido("GET", "/peso", {{"estavel", "1"}, {"depois", "ultima"}}, {}, {}),
                     "cross-site", "no-cors"),
         403},
        {"link de outro site",
         DoNavegador(Pedido("GET", "/saude", {}, {}, {}), "cross-site", "navigate"), 403},
        {"mesmo site sem origem",
         DoNavegador(Pedido("GET", "/peso", {}, {}, {}), "same-site", "cors"), 403},
        {"no-cors da origem listada",
         DoNavegador(Pedido("GET", "/peso", {}, {}, "https://loja.exemplo"), "cross-site",
                     "no-cors"),
         403},
        {"CORS da origem listada",
         DoNavegador(Pedido("GET", "/peso", {}, {}, "https://loja.exemplo"), "cross-site", "cors"),
         200},
        {"preflight da origem listada",
         DoNavegador(Pedido("OPTIONS", "/peso", {}, {}, "http://pdv.local:3000"), "same-site",
                     "cors"),
         204},
        {"digitado na barra", DoNavegador(Pedido("GET", "/saude", {}, {}, {}), "none", "navigate"),
         200},
        {"DELETE em caminho desconhecido", Pedido("DELETE", "/x", {}, {}, {}), 405},
        {"OPTIONS sem origem", Pedido("OPTIONS", "/peso", {}, {}, {}), 403},
        {"preflight listado", Pedido("OPTIONS", "/peso", {}, {}, "https://loja.exemplo"), 204},
        {"preflight listado, caminho desconhecido",
         Pedido("OPTIONS", "/x", {}, {}, "https://loja.exemplo"), 404},
        {"preflight não listado", Pedido("OPTIONS", "/peso", {}, {}, "https://outra.exemplo"), 403},
        {"origem não listada", Pedido("GET", "/peso", {}, {}, "https://loja.exemplo.evil"), 403},
        {"origem vazia", Pedido("GET", "/peso", {}, {}, ""), 403},
        {"origem null", Pedido("GET", "/peso", {}, {}, "null"), 403},
        {"Host de fora", Pedido("GET", "/peso", {}, "balanca.exemplo", {}), 403},
        {"Host com loopback no começo", Pedido("GET", "/peso", {}, "127.0.0.1.exemplo", {}), 403},
        {"Host de fora vence a origem listada",
         Pedido("GET", "/peso", {}, "x.exemplo:8089", "https://loja.exemplo"), 403},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const TResposta r = Rotear(c.pedido, acesso);
        EXPECT_EQ(r.codigo, c.codigo) << r.corpo;
        // This covers HEAD as well: the gate runs the route and returns the same body as for GET.
        if (r.codigo == 200) {
            EXPECT_EQ(r.corpo, "{\"rota\":\"" + c.pedido.caminho + "\"}");
        }
        // These checks are chosen by the text of the case name: containing "outro site" or
        // starting with "no-cors". Renaming a case can therefore switch them on or off. They cover
        // requests refused by Fetch Metadata, whose answer must carry no CORS permission and must
        // name the header responsible.
        if (std::string(c.nome).find("outro site") != std::string::npos ||
            std::string(c.nome).find("no-cors") == 0) {
            // Nem o erro a página lê.
            EXPECT_FALSE(Tem(r, "Access-Control-Allow-Origin"));
            EXPECT_NE(r.corpo.find("Sec-Fetch-Site"), std::string::npos) << r.corpo;
        }
        // Holds for each answer, refusals included, so that no cache replays an old weight or an
        // old refusal.
        EXPECT_EQ(Valor(r, "Cache-Control"), "no-store");
        if (r.codigo != 200 && r.codigo != 204) {
            EXPECT_EQ(r.corpo.rfind("{\"erro\":\"", 0), 0u) << r.corpo;
            EXPECT_EQ(Valor(r, "Content-Type"), "application/json; charset=utf-8");
        }
        // A 204 has no body, so it must not declare a content type.
        if (r.codigo == 204) {
            EXPECT_FALSE(Tem(r, "Content-Type"));
        }
        if (r.codigo == 405) {
            EXPECT_EQ(Valor(r, "Allow"), "GET, HEAD, OPTIONS");
        }
    }
    // A recusa diz onde a origem se acrescenta.
    const TResposta r = Rotear(Pedido("GET", "/peso", {}, {}, "https://x.exemplo"), acesso);
    EXPECT_NE(r.corpo.find("acrescente-a a ORIGENS"), std::string::npos) << r.corpo;
}

TEST(Portao, CorsSoParaOrigemListada) {
    const TAcesso acesso = Acesso(true, {"http://pdv.local:3000"});
    TPedido p = Pedido("GET", "/peso", {}, "localhost:8089", "http://pdv.local:3000");
    TResposta r = Rotear(p, acesso);
    EXPECT_EQ(r.codigo, 200);
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://pdv.local:3000");
    // The answer changes with the Origin header, and Vary tells caches not to reuse it for another
    // origin.
    EXPECT_EQ(Valor(r, "Vary"), "Origin");

    // A origem não listada lê a recusa (quem integra vê o motivo, não um "Failed to
    // fetch"), e o programa fica sabendo qual foi; nada da balança sai.
    std::vector<std::string> recusadas;
    TAcesso avisado = acesso;
    // The callback gets the refused origin as the request sent it. The list is compared after a
    // single request, before the next refusals can add to it.
    avisado.origemRecusada = [&](const std::string& o) { recusadas.push_back(o); };
    p.origem = "http://pdv.local:3001";
    r = Rotear(p, avisado);
    EXPECT_EQ(r.codigo, 403);
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://pdv.local:3001");
    EXPECT_EQ(Valor(r, "Vary"), "Origin");
    EXPECT_NE(r.corpo.find("Origem não permitida: http://pdv.local:3001"), std::string::npos)
        << r.corpo;
    // No "rota" in the body: the refusal is readable by the page, but the route did not run.
    EXPECT_EQ(r.corpo.find("rota"), std::string::npos);
    EXPECT_EQ(recusadas, std::vector<std::string>{"http://pdv.local:3001"});
    // Também com a Fetch Metadata do navegador (o fetch comum de outro site).
    r = Rotear(DoNavegador(p, "cross-site", "cors"), avisado);
    EXPECT_EQ(r.codigo, 403);
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://pdv.local:3001");
    EXPECT_NE(r.corpo.find("Origem não permitida"), std::string::npos) << r.corpo;
    // O que não é uma origem não volta num cabeçalho.
    p.origem = "http://pdv.local:3001/x y";
    EXPECT_FALSE(Tem(Rotear(p, avisado), "Access-Control-Allow-Origin"));

    // Without an Origin this is not a cross-origin request: the route answers normally and no CORS
    // header appears.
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
    // The requested header names come back as they were sent. Further down, a value with a quote
    // and a semicolon is not a list of names, and the header is left out altogether instead of
    // being echoed.
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Headers"), "cache-control, x-caixa");
    EXPECT_TRUE(r.corpo.empty());
    EXPECT_FALSE(Tem(r, "Access-Control-Allow-Private-Network"));
    // The private network permission is given only to a preflight that asks for it; the same
    // request without the flag was checked just above.
    p.redePrivada = true;
    EXPECT_EQ(Valor(Rotear(p, acesso), "Access-Control-Allow-Private-Network"), "true");
    p.redePrivada = false;
    p.cabecalhosPedidos = "x\"; y";
    EXPECT_FALSE(Tem(Rotear(p, acesso), "Access-Control-Allow-Headers"));
}

// O Host além do loopback: um endereço IP (nunca um DNS rebinding, que chega com o
// nome de quem ataca) ou um nome desta máquina; no loopback, só os de loopback.
TEST(Portao, HostAlemDoLoopback) {
    TAcesso rede = Acesso(false, {});
    // The names this machine answers to. They are compared whole, without the port and ignoring
    // case, so "CAIXA3.loja.lan:8089" passes while "caixa3.evil.test" does not.
    rede.nomes = {"caixa3", "caixa3.local", "caixa3.loja.lan"};
    struct Caso {
        const char* host;
        bool rede, loopback;
    } casos[] = {
        {"caixa3", true, false},
        {"CAIXA3.loja.lan:8089", true, false},
        {"caixa3.local:8089", true, false},
        {"10.0.0.7:8089", true, false},
        {"192.168.0.10", true, false},
        {"[fe80::1]:8089", true, false},
        {"127.0.0.1:8089", true, true},
        {"localhost", true, true},
        {"caixa3.evil.test", false, false},
        {"evil.test", false, false},
        {"caixa3:80a", false, false},
        {"10.0.0.7.evil.test", false, false},
        {"10.0.0.256", false, false},
        {"[fe80::1", false, false},
        {"[evil.test]", false, false},
        {"", false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(HostPermitido(c.host, rede), c.rede);
        EXPECT_EQ(HostPermitido(c.host, Acesso(true, {})), c.loopback);
        const TResposta r = Rotear(Pedido("GET", "/saude", {}, c.host, {}), rede);
        // An empty Host is refused with 403, unlike a missing one, which HTTP/1.0 allows.
        EXPECT_EQ(r.codigo, c.rede ? 200 : 403);
    }
}

TEST(Portao, CabecalhoGrandeDa431) {
    TPedido p = Pedido("GET", "/peso", {}, "localhost", {});
    // The limit itself is still accepted; one byte more gives 431.
    p.tamanhoDoCabecalho = LimiteDoCabecalho;
    EXPECT_EQ(Rotear(p, {}).codigo, 200);
    p.tamanhoDoCabecalho = LimiteDoCabecalho + 1;
    EXPECT_EQ(Rotear(p, {}).codigo, 431);
}

TEST(Portao, HostsEOrigens) {
    // The whole 127.x.x.x range counts as loopback, but only in strict form: four numbers up to
    // 255 without leading zeros, IPv6 in brackets, and a numeric port if there is a colon.
    // "0127.0.0.1" is out because some parsers read a leading zero as octal and would reach
    // another address.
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
TEST(Portao, OrigensNaFormaNormal) {
    // A port is dropped only when it is the default of its own scheme: 80 goes from http, but 443
    // stays there. Ports are compared as numbers, so "080" is 80 and is dropped as well, while
    // 99999 exceeds 65535 and makes the origin invalid, as do a path, a missing scheme or a space.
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
    const TAcesso acesso = Acesso(true, ListaDeOrigens("http://127.0.0.1:18300/"));
    const TResposta r =
        Rotear(Pedido("GET", "/peso", {}, "127.0.0.1:8089", "http://127.0.0.1:18300"), acesso);
    EXPECT_EQ(r.codigo, 200) << r.corpo;
    EXPECT_EQ(Valor(r, "Access-Control-Allow-Origin"), "http://127.0.0.1:18300");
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
    // The address is kept without brackets; the text form puts them back, as otherwise the port
    // could not be told apart from the address.
    EXPECT_EQ(LerEscuta("[::1]:80").Texto(), "[::1]:80");
    // Besides bad ports, this refuses an IPv6 address without brackets or with one missing, the
    // short form 127.1, an empty address, and a host name other than localhost.
    for (const char* ruim :
         {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:80x", "::1:8089",
          "[::1:8089", "caixa.local:8089", "127.1:8089", ":8089"})
        EXPECT_THROW(LerEscuta(ruim), EZelqErro) << ruim;
}

TEST(Escuta, PortaEmUsoDizOQueFazer) {
    // Port 0 asks the system for a free port, so the test does not depend on a fixed one.
    // AbrirEscuta writes the port it got back into the address, and the copy made afterwards asks
    // for that same port, now taken.
    TEnderecoDeEscuta e = LerEscuta("127.0.0.1:0");
    const TSoquete fd = AbrirEscuta(e);
    ASSERT_NE(fd, MHD_INVALID_SOCKET);
    EXPECT_NE(e.porta, 0);
    TEnderecoDeEscuta outra = e;
    try {
        AbrirEscuta(outra);
        // Reached only if the second opening did not throw.
        ADD_FAILURE() << "abriu a mesma porta duas vezes";
    } catch (const EZelqErro& erro) {
        EXPECT_NE(std::string(erro.what()).find("já usa essa porta"), std::string::npos)
            << erro.what();
    }
    FecharSoquete(fd);
}

// Com token (o zelq-loja fora do loopback): cada pedido o traz, pelo cabeçalho ou
// pelo cookie que o ?token= deixa no navegador; nada da rota sem ele.
TEST(Portao, TokenDeAcesso) {
    TAcesso acesso = Acesso(false, {});
    acesso.nomes = {"loja.local"};
    acesso.token = "segredo-da-loja-0123";
    // Sets both credentials at once on a copy of the request, so each case states exactly what it
    // carries; {} means no Authorization header.
    const auto com = [](TPedido p, std::optional<std::string> autorizacao, std::string cookies) {
        p.autorizacao = std::move(autorizacao);
        p.cookies = std::move(cookies);
        return p;
    };
    const TPedido saude = Pedido("GET", "/saude", {}, "loja.local:8090");
    // The scheme name ignores case, but the token must match whole: one byte changed, one byte
    // more or a missing space gives 401. The cookie is looked up by its exact name among the
    // others, so "xzelq_token" does not count.
    struct Caso {
        const char* nome;
        TPedido pedido;
        int codigo;
    } casos[] = {
        {"sem nada", saude, 401},
        {"Bearer certo", com(saude, "Bearer segredo-da-loja-0123", ""), 200},
        {"bearer em minúsculas", com(saude, "bearer segredo-da-loja-0123", ""), 200},
        {"Bearer sem espaço", com(saude, "Bearersegredo-da-loja-0123", ""), 401},
        {"Bearer errado", com(saude, "Bearer segredo-da-loja-0124", ""), 401},
        {"Bearer sem o esquema", com(saude, "segredo-da-loja-0123", ""), 401},
        {"Bearer com um byte a mais", com(saude, "Bearer segredo-da-loja-01234", ""), 401},
        {"cookie certo entre outros", com(saude, {}, "a=1; zelq_token=segredo-da-loja-0123; b=2"),
         200},
        {"cookie errado", com(saude, {}, "zelq_token=segredo"), 401},
        {"cookie de outro nome", com(saude, {}, "xzelq_token=segredo-da-loja-0123"), 401},
        {"token errado na consulta",
         Pedido("GET", "/saude", {{"token", "chute"}}, "loja.local:8090"), 401},
        // O preflight não leva credenciais; sem Origin, o portão de sempre o recusa.
        {"OPTIONS", Pedido("OPTIONS", "/saude", {}, "loja.local:8090"), 403},
    };
    for (const Caso& c : casos) {
        const TResposta r = Rotear(c.pedido, acesso);
        EXPECT_EQ(r.codigo, c.codigo) << c.nome;
        // The route's body appears if and only if the code is 200.
        EXPECT_EQ(r.corpo.find("\"rota\"") != std::string::npos, c.codigo == 200) << c.nome;
        if (c.codigo == 401) {
            EXPECT_EQ(Valor(r, "WWW-Authenticate"), "Bearer realm=\"zelq\"") << c.nome;
            // Several cases send a token with this same beginning, so the check covers both an
            // echo of what was sent and a leak of the expected one.
            EXPECT_EQ(r.corpo.find("segredo-da-loja"), std::string::npos) << c.nome;
        }
    }

    // O ?token= certo vira o cookie, e o mesmo caminho sem ele (fora da barra de
    // endereço e do histórico).
    const TResposta entrada = Rotear(
        Pedido("GET", "/saude", {{"token", "segredo-da-loja-0123"}}, "loja.local:8090"), acesso);
    // 303 makes the browser fetch Location with a new GET, this time with the cookie. HttpOnly
    // keeps page scripts from reading it, and SameSite=Strict keeps it out of requests started by
    // other sites.
    EXPECT_EQ(entrada.codigo, 303);
    EXPECT_EQ(Valor(entrada, "Location"), "/saude");
    EXPECT_EQ(Valor(entrada, "Set-Cookie"),
              "zelq_token=segredo-da-loja-0123; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(Valor(entrada, "Cache-Control"), "no-store");
    // A volta é sempre para um caminho daqui.
    for (const char* caminho : {"//outro.site/x", "/\\outro.site", "/a\r\nSet-Cookie: x=1", ""}) {
        const TResposta r = Rotear(
            Pedido("GET", caminho, {{"token", "segredo-da-loja-0123"}}, "loja.local:8090"), acesso);
        EXPECT_EQ(r.codigo, 303) << caminho;
        // Browsers read a leading "//" or "/\" as the start of another host, and a line break
        // would add a header of its own to the answer. Those paths and the empty one fall back to
        // the root.
        EXPECT_EQ(Valor(r, "Location"), "/") << caminho;
    }
}

// O EventSource não manda cabeçalhos: quem tem o token pede um bilhete e abre o
// fluxo com ele, uma vez só; o token nunca vai à URL.
TEST(Portao, BilheteDeUsoUnico) {
    TAcesso acesso = Acesso(false, {"https://pdv.exemplo"});
    acesso.token = "segredo-da-loja-0123";
    // The store is held by a shared pointer, so the ticket issued by one request is still known
    // when the next one presents it.
    acesso.bilhetes = std::make_shared<TBilhetes>();
    TPedido pedido = Pedido("GET", "/bilhete", {}, "10.0.0.7:8089", "https://pdv.exemplo");
    EXPECT_EQ(Rotear(pedido, acesso).codigo, 401);
    pedido.autorizacao = "Bearer segredo-da-loja-0123";
    const TResposta dado = Rotear(pedido, acesso);
    ASSERT_EQ(dado.codigo, 200) << dado.corpo;
    EXPECT_EQ(Valor(dado, "Access-Control-Allow-Origin"), "https://pdv.exemplo");
    // 11 is the length of the searched text, quotes and colon included, so the position lands on
    // the first character of the ticket, which is 32 characters long.
    const size_t inicio = dado.corpo.find("\"bilhete\":\"") + 11;
    const std::string bilhete = dado.corpo.substr(inicio, 32);
    EXPECT_NE(dado.corpo.find("\"validade_ms\":30000"), std::string::npos) << dado.corpo;

    // Builds a request with no Authorization header and no cookie, so the ticket is the only thing
    // that can let it through.
    const auto fluxo = [&](const std::string& b, const char* metodo = "GET") {
        return Rotear(
            Pedido(metodo, "/eventos", {{"bilhete", b}}, "10.0.0.7:8089", "https://pdv.exemplo"),
            acesso);
    };
    // The order matters: the HEAD comes first, and the GET that follows succeeds only because the
    // ticket was not spent.
    EXPECT_EQ(fluxo(bilhete, "HEAD").codigo, 401); // não gasta o bilhete
    EXPECT_EQ(fluxo(bilhete).codigo, 200);
    const TResposta deNovo = fluxo(bilhete);
    EXPECT_EQ(deNovo.codigo, 401);
    EXPECT_NE(deNovo.corpo.find("peça outro em /bilhete"), std::string::npos) << deNovo.corpo;
    // Right length and characters, but never issued.
    EXPECT_EQ(fluxo("0123456789abcdef0123456789abcdef").codigo, 401);
    // Sem token no servidor não há bilhetes: /bilhete é um caminho como outro.
    EXPECT_EQ(Rotear(Pedido("GET", "/bilhete", {}, "localhost", {}), Acesso(true, {})).codigo, 404);
}

// Os bilhetes vencem, valem uma vez e não se acumulam.
TEST(Portao, BilhetesVencemENaoSeAcumulam) {
    TBilhetes bilhetes;
    std::vector<std::string> dados;
    // One more than the store holds: the last issue pushes out the first ticket, which is then
    // refused although it was never used, while the newest works exactly once.
    for (size_t i = 0; i < TBilhetes::Maximo + 1; ++i)
        dados.push_back(bilhetes.Emitir());
    EXPECT_FALSE(bilhetes.Usar(dados.front())); // o mais velho saiu
    EXPECT_TRUE(bilhetes.Usar(dados.back()));
    EXPECT_FALSE(bilhetes.Usar(dados.back()));
    EXPECT_NE(dados[1], dados[2]);
    EXPECT_EQ(dados[1].size(), 32u);
}

// A página do próprio programa: a origem dele (a do Host) passa só quando ele
// serve páginas; uma origem diferente continua recusada.
TEST(Portao, PropriaOrigem) {
    TAcesso pagina = Acesso(true, {});
    pagina.propriaOrigem = true;
    const TAcesso semPaginas = Acesso(true, {});
    const TPedido mesma = Pedido("GET", "/saude", {}, "127.0.0.1:8090", "http://127.0.0.1:8090");
    const TPedido outra = Pedido("GET", "/saude", {}, "127.0.0.1:8090", "http://127.0.0.1:8091");
    EXPECT_EQ(Rotear(mesma, pagina).codigo, 200);
    EXPECT_EQ(Rotear(outra, pagina).codigo, 403);
    EXPECT_EQ(Rotear(mesma, semPaginas).codigo, 403);
}

TEST(Portao, IguaisEmTempoConstante) {
    // Equal means the same length and the same bytes: a prefix does not match in either direction,
    // and two empty texts are equal. A comparison that stopped at the first difference would
    // reveal by its duration how much of a guessed token was right.
    EXPECT_TRUE(IguaisEmTempoConstante("abc", "abc"));
    EXPECT_FALSE(IguaisEmTempoConstante("abd", "abc"));
    EXPECT_FALSE(IguaisEmTempoConstante("ab", "abc"));
    EXPECT_FALSE(IguaisEmTempoConstante("abcd", "abc"));
    EXPECT_FALSE(IguaisEmTempoConstante("", "abc"));
    EXPECT_FALSE(IguaisEmTempoConstante("abc", ""));
    EXPECT_TRUE(IguaisEmTempoConstante("", ""));
}
