#include "http/Portao.h"

#include "http/Bilhetes.h"
#include "platform/Conversao.h"
#include "platform/Json.h"
#include "platform/Texto.h"

#include <algorithm>

namespace zelq {

namespace {

// Quatro partes decimais de 0 a 255, sem zeros à esquerda que mudem o número.
bool Ipv4(std::string_view nome) {
    int partes = 0;
    size_t inicio = 0;
    while (inicio <= nome.size()) {
        size_t fim = nome.find('.', inicio);
        if (fim == std::string_view::npos)
            fim = nome.size();
        const std::string_view parte = nome.substr(inicio, fim - inicio);
        if (!SoDigitos(parte) || parte.size() > 3 || StrToInt(parte) > 255)
            return false;
        ++partes;
        inicio = fim + 1;
    }
    return partes == 4;
}

// 127.x.y.z: toda a faixa é desta máquina, e um nome de fora nunca tem essa forma.
bool Ipv4DeLoopback(std::string_view nome) {
    return Ipv4(nome) && nome.substr(0, 4) == "127.";
}

// Um endereço IPv4 em quatro partes decimais, ou um IPv6 entre colchetes: um Host
// assim foi digitado como número, nunca resolvido de um nome.
bool EnderecoIp(std::string_view nome) {
    if (nome.size() > 2 && nome.front() == '[' && nome.back() == ']')
        return std::all_of(nome.begin() + 1, nome.end() - 1, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
        });
    return Ipv4(nome);
}

// O nome do Host em minúsculas, sem a porta; nada quando a porta não é número.
std::optional<std::string> NomeDoHost(const std::string& host) {
    std::string nome = LowerCase(host);
    const size_t doisPontos = nome.rfind(':');
    // O ":" de um IPv6 fica dentro dos colchetes; o da porta, depois deles.
    if (doisPontos != std::string::npos && nome.find(']', doisPontos) == std::string::npos) {
        if (!SoDigitos(std::string_view(nome).substr(doisPontos + 1)))
            return std::nullopt;
        nome.resize(doisPontos);
    }
    return nome;
}

// Um 403 que não leva CORS: a página que mandou não lê nem o erro.
TResposta RecusaSemCors(const std::string& mensagem) {
    TResposta r = Erro(403, mensagem);
    r.cabecalhos.emplace_back("Cache-Control", "no-store");
    r.cabecalhos.emplace_back("Content-Type", r.tipo);
    return r;
}

// Nomes de cabeçalho (token do HTTP) separados por vírgula: o que o preflight
// pode devolver sem levar adiante nada além de nomes.
bool ListaDeNomes(const std::string& texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == ',' || c == ' ';
    });
}

// A origem do próprio programa, quando ele serve as páginas: a do Host do pedido.
bool PropriaOrigem(const TPedido& p, const TAcesso& acesso) {
    if (!acesso.propriaOrigem || !p.origem || !p.host)
        return false;
    const auto normal = OrigemNormal(*p.origem);
    return normal && normal == OrigemNormal("http://" + *p.host);
}

bool OrigemListada(const TPedido& p, const TAcesso& acesso) {
    if (!p.origem)
        return false;
    const auto normal = OrigemNormal(*p.origem);
    return normal &&
           std::find(acesso.origens.begin(), acesso.origens.end(), *normal) != acesso.origens.end();
}

// O valor de um cookie ("a=1; b=2"), ou nada.
std::optional<std::string_view> Cookie(std::string_view cookies, std::string_view nome) {
    size_t inicio = 0;
    while (inicio < cookies.size()) {
        size_t fim = cookies.find(';', inicio);
        if (fim == std::string_view::npos)
            fim = cookies.size();
        std::string_view par = cookies.substr(inicio, fim - inicio);
        while (!par.empty() && par.front() == ' ')
            par.remove_prefix(1);
        if (par.size() > nome.size() && par.substr(0, nome.size()) == nome &&
            par[nome.size()] == '=')
            return par.substr(nome.size() + 1);
        inicio = fim + 1;
    }
    return std::nullopt;
}

// O caminho para onde o ?token= volta: o do pedido, se é um caminho daqui. Um
// "//outro.site" seria outro site (e um byte de controle, outro cabeçalho).
std::string VoltaSegura(const std::string& caminho) {
    const bool daqui = caminho.size() >= 1 && caminho[0] == '/' && caminho.rfind("//", 0) != 0 &&
                       caminho.rfind("/\\", 0) != 0 &&
                       std::none_of(caminho.begin(), caminho.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                       });
    return daqui ? caminho : "/";
}

// Sem o token certo, nada além do 401; com ?token= certo, o cookie e o mesmo
// caminho sem ele (o token não fica na barra de endereço nem no histórico).
std::optional<TResposta> ConferirToken(const TPedido& p, const TAcesso& acesso) {
    // O preflight não leva credenciais: só diz o que a origem pode pedir.
    if (acesso.token.empty() || p.metodo == "OPTIONS")
        return std::nullopt;
    // O esquema não faz diferença de caixa (RFC 9110, 11.1).
    if (p.autorizacao && p.autorizacao->size() > 7 &&
        LowerCase(p.autorizacao->substr(0, 7)) == "bearer " &&
        IguaisEmTempoConstante(std::string_view(*p.autorizacao).substr(7), acesso.token))
        return std::nullopt;
    if (const std::string* bilhete = p.Argumento("bilhete");
        bilhete && acesso.bilhetes && p.metodo == "GET" && acesso.bilhetes->Usar(*bilhete))
        return std::nullopt;
    if (const auto cookie = Cookie(p.cookies, CookieDoToken);
        cookie && IguaisEmTempoConstante(*cookie, acesso.token))
        return std::nullopt;
    const std::string* dado = p.Argumento("token");
    if (dado && IguaisEmTempoConstante(*dado, acesso.token) &&
        (p.metodo == "GET" || p.metodo == "HEAD")) {
        TResposta r;
        r.codigo = 303;
        r.tipo.clear();
        r.cabecalhos = {{"Location", VoltaSegura(p.caminho)},
                        {"Set-Cookie", std::string(CookieDoToken) + "=" + acesso.token +
                                           "; Path=/; HttpOnly; SameSite=Strict"}};
        return r;
    }
    TResposta r = Erro(401, dado                     ? "Token de acesso errado."
                            : p.Argumento("bilhete") ? "Bilhete vencido, já usado ou errado: "
                                                       "peça outro em /bilhete, com o token."
                                                     : "Falta o token de acesso: mande "
                                                       "\"Authorization: Bearer\" com o token "
                                                       "do arquivo de --token-arquivo, ou abra "
                                                       "o endereço com ?token= e ele.");
    r.cabecalhos.emplace_back("WWW-Authenticate", "Bearer realm=\"zelq\"");
    return r;
}

// Um pedido que o navegador diz vir de outro site sem ser o CORS de uma origem
// listada: um <img>, um fetch no-cors ou um link de outra página. Uma rota que
// muda o que o próximo pedido recebe (a venda) não pode ser alcançada por eles.
// Sem Fetch Metadata (curl, um PDV nativo, um navegador antigo) nada muda.
bool PedidoDeOutroSitio(const TPedido& p, bool origemListada) {
    const bool deOutroSitio = p.sitio && (*p.sitio == "cross-site" || *p.sitio == "same-site");
    const bool semCors = p.modo && *p.modo == "no-cors";
    if (semCors && !(p.sitio && *p.sitio == "same-origin"))
        return true;
    // O CORS de uma origem não listada fica para a recusa da origem, que a página lê.
    const bool corsComOrigem = p.modo && *p.modo == "cors" && p.origem;
    return deOutroSitio && !origemListada && !corsComOrigem;
}

// GET /bilhete, num servidor com token: o pedido já passou pelo token.
bool PedidoDeBilhete(const TPedido& p, const TAcesso& acesso) {
    return p.caminho == "/bilhete" && acesso.bilhetes && !acesso.token.empty() &&
           (p.metodo == "GET" || p.metodo == "HEAD");
}

std::string BilheteEmJson(TBilhetes& bilhetes) {
    const auto validade = std::chrono::milliseconds(TBilhetes::Validade).count();
    return TObjetoJson()
        .Texto("bilhete", bilhetes.Emitir())
        .Inteiro("validade_ms", static_cast<int64_t>(validade))
        .Texto();
}

const TRotaHttp* RotaDo(const TTabelaDeRotas& rotas, const std::string& caminho) {
    for (const TRotaHttp& r : rotas)
        if (r.caminho == caminho)
            return &r;
    return nullptr;
}

TResposta Decidir(const TPedido& p, const TTabelaDeRotas& rotas, const TContextoDoPedido& ctx) {
    if (p.tamanhoDoCabecalho > LimiteDoCabecalho)
        return Erro(431, "A linha do pedido e os cabeçalhos passam de 8 KiB.");
    // O HTTP/1.1 exige o Host (RFC 9112, 3.2).
    if (p.versao == "HTTP/1.1" && !p.host)
        return Erro(400, "Pedido HTTP/1.1 sem o cabeçalho Host.");
    // Dois Host: cada parte do caminho (proxy, servidor) poderia ler um.
    if (p.hosts > 1)
        return Erro(400, "Pedido com mais de um cabeçalho Host.");
    const TRotaHttp* rota = RotaDo(rotas, p.caminho);
    if (p.metodo == "OPTIONS") {
        if (!p.origem)
            return Erro(403, "OPTIONS só responde ao preflight de uma origem de ORIGENS.");
        if (!rota)
            return Erro(404, "Caminho desconhecido: " + p.caminho);
        TResposta r;
        r.codigo = 204;
        r.tipo.clear();
        r.cabecalhos = {{"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
                        {"Access-Control-Max-Age", "600"}};
        if (p.cabecalhosPedidos && ListaDeNomes(*p.cabecalhosPedidos))
            r.cabecalhos.emplace_back("Access-Control-Allow-Headers", *p.cabecalhosPedidos);
        // O Chrome pergunta antes de uma página pública falar com a própria máquina.
        if (p.redePrivada)
            r.cabecalhos.emplace_back("Access-Control-Allow-Private-Network", "true");
        return r;
    }
    if (p.metodo != "GET" && p.metodo != "HEAD") {
        TResposta r = Erro(405, "Método não permitido: " + p.metodo);
        r.cabecalhos.emplace_back("Allow", "GET, HEAD, OPTIONS");
        return r;
    }
    if (!rota)
        return Erro(404, "Caminho desconhecido: " + p.caminho);
    return rota->atender(p, ctx);
}

} // namespace

const std::string* TPedido::Argumento(std::string_view nome) const {
    for (const auto& [chave, valor] : consulta)
        if (chave == nome)
            return &valor;
    return nullptr;
}

TResposta Encaminhar(const TPedido& p, const TAcesso& acesso, const TTabelaDeRotas& rotas,
                     const TContextoDoPedido& contexto) {
    // Um site que aponta o próprio nome para este endereço (DNS rebinding) chega
    // aqui com o Host dele: só os nomes da própria máquina passam.
    if (p.host && !HostPermitido(*p.host, acesso))
        return RecusaSemCors(
            "Host não permitido: " + *p.host +
            (acesso.loopback ? "" : " (use o endereço IP ou o nome desta máquina)"));
    const bool propria = PropriaOrigem(p, acesso);
    const bool origemListada = propria || OrigemListada(p, acesso);
    if (PedidoDeOutroSitio(p, origemListada))
        return RecusaSemCors(
            "Pedido de outro site recusado (Sec-Fetch-Site: " + p.sitio.value_or("") +
            ", Sec-Fetch-Mode: " + p.modo.value_or("") + "): só uma página de " +
            acesso.ondeFicamAsOrigens + ", pelo fetch comum (CORS), fala com este servidor.");
    // A origem não listada vem antes do token: é o engano mais provável de quem
    // integra, e a recusa não diz nada da balança.
    const bool origemRecusada = p.origem && !origemListada;
    std::optional<TResposta> recusa;
    if (origemRecusada) {
        recusa = Erro(403, "Origem não permitida: " + *p.origem + " (acrescente-a a " +
                               acesso.ondeFicamAsOrigens + " e reinicie o servidor).");
        if (acesso.origemRecusada)
            acesso.origemRecusada(*p.origem);
    } else {
        recusa = ConferirToken(p, acesso);
    }
    TResposta r = recusa                       ? std::move(*recusa)
                  : PedidoDeBilhete(p, acesso) ? Json(BilheteEmJson(*acesso.bilhetes))
                                               : Decidir(p, rotas, contexto);
    r.cabecalhos.emplace_back("Cache-Control", "no-store");
    if (!r.tipo.empty())
        r.cabecalhos.emplace_back("Content-Type", r.tipo);
    AcrescentarCors(r, p, acesso);
    // A página de uma origem não listada lê a recusa (e não um "Failed to fetch"
    // que parece servidor fora do ar); nada além dela.
    if (origemRecusada && OrigemNormal(*p.origem)) {
        r.cabecalhos.emplace_back("Access-Control-Allow-Origin", *p.origem);
        r.cabecalhos.emplace_back("Vary", "Origin");
    }
    return r;
}

bool IguaisEmTempoConstante(std::string_view a, std::string_view b) {
    if (b.empty())
        return a.empty();
    size_t diferenca = a.size() ^ b.size();
    for (size_t i = 0; i < a.size(); ++i)
        diferenca |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i % b.size()]);
    return diferenca == 0;
}

TResposta Json(std::string corpo) {
    TResposta r;
    r.corpo = std::move(corpo);
    return r;
}

TResposta Erro(int codigo, const std::string& mensagem) {
    TResposta r;
    r.codigo = codigo;
    r.corpo = ErroEmJson(mensagem);
    return r;
}

std::string ErroEmJson(const std::string& mensagem) {
    return TObjetoJson().Texto("erro", mensagem).Texto();
}

void AcrescentarCors(TResposta& r, const TPedido& p, const TAcesso& acesso) {
    if (!OrigemListada(p, acesso))
        return;
    r.cabecalhos.emplace_back("Access-Control-Allow-Origin", *p.origem);
    r.cabecalhos.emplace_back("Vary", "Origin");
    // Sem isso a página não lê o Retry-After de um 503.
    if (r.codigo == 503)
        r.cabecalhos.emplace_back("Access-Control-Expose-Headers", "Retry-After");
}

std::optional<std::string> OrigemNormal(std::string_view texto) {
    const size_t separador = texto.find("://");
    if (separador == std::string_view::npos)
        return std::nullopt;
    const std::string esquema = LowerCase(texto.substr(0, separador));
    if (esquema != "http" && esquema != "https")
        return std::nullopt;
    std::string_view resto = texto.substr(separador + 3);
    if (!resto.empty() && resto.back() == '/')
        resto.remove_suffix(1);
    std::string_view nome = resto, porta;
    // A porta vem depois do último ":" que não está dentro de colchetes (IPv6).
    if (const size_t dp = resto.rfind(':');
        dp != std::string_view::npos && resto.find(']', dp) == std::string_view::npos) {
        nome = resto.substr(0, dp);
        porta = resto.substr(dp + 1);
        if (!SoDigitos(porta) || porta.size() > 5 || StrToInt(porta) > 65535)
            return std::nullopt;
        porta = SemZerosAEsquerda(porta);
    }
    const bool nomeValido = !nome.empty() && std::all_of(nome.begin(), nome.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '[' || c == ']' || c == ':';
    });
    if (!nomeValido)
        return std::nullopt;
    std::string origem = esquema + "://" + LowerCase(nome);
    const bool padrao =
        (esquema == "http" && porta == "80") || (esquema == "https" && porta == "443");
    if (!porta.empty() && !padrao)
        origem += ":" + std::string(porta);
    return origem;
}

std::vector<std::string> ListaDeOrigens(const std::string& texto,
                                        std::vector<std::string>* invalidas) {
    std::vector<std::string> origens;
    size_t inicio = 0;
    while (inicio <= texto.size()) {
        size_t fim = texto.find(',', inicio);
        if (fim == std::string::npos)
            fim = texto.size();
        std::string origem = Trim(std::string_view(texto).substr(inicio, fim - inicio));
        if (!origem.empty()) {
            if (auto normal = OrigemNormal(origem))
                origens.push_back(std::move(*normal));
            else if (invalidas)
                invalidas->push_back(std::move(origem));
        }
        inicio = fim + 1;
    }
    return origens;
}

bool HostDeLoopback(const std::string& host) {
    const auto nome = NomeDoHost(host);
    return nome && (*nome == "localhost" || *nome == "[::1]" || Ipv4DeLoopback(*nome));
}

bool HostPermitido(const std::string& host, const TAcesso& acesso) {
    if (HostDeLoopback(host))
        return true;
    if (acesso.loopback)
        return false;
    const auto nome = NomeDoHost(host);
    return nome && !nome->empty() &&
           (EnderecoIp(*nome) ||
            std::find(acesso.nomes.begin(), acesso.nomes.end(), *nome) != acesso.nomes.end());
}

TResposta RespostaDeLotado(unsigned limite) {
    TResposta r = Erro(503, "O servidor já atende " + UIntToStr(limite) +
                                " conexões; tente de novo em instantes.");
    r.cabecalhos = {{"Cache-Control", "no-store"},
                    {"Content-Type", TipoJson},
                    {"Connection", "close"},
                    {"Retry-After", "1"}};
    return r;
}

} // namespace zelq
