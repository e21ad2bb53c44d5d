#include "servidor/Rotas.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"
#include "protocol/LeituraJson.h"

#include <algorithm>
#include <charconv>

namespace zelq {

namespace {

const char* const TipoJson = "application/json; charset=utf-8";
const char* const MensagemDeParada =
    "O servidor está parando; nenhuma leitura nova será dada. Peça de novo quando ele voltar.";

bool SoDigitos(std::string_view texto) {
    return !texto.empty() && texto.find_first_not_of("0123456789") == std::string_view::npos;
}

// "000500" -> "500"; "000" -> "0".
std::string_view SemZerosAEsquerda(std::string_view digitos) {
    while (digitos.size() > 1 && digitos.front() == '0')
        digitos.remove_prefix(1);
    return digitos;
}

// 127.x.y.z: toda a faixa é desta máquina, e um nome de fora nunca tem essa forma.
bool Ipv4DeLoopback(std::string_view nome) {
    int partes = 0;
    size_t inicio = 0;
    while (inicio <= nome.size()) {
        size_t fim = nome.find('.', inicio);
        if (fim == std::string_view::npos)
            fim = nome.size();
        const std::string_view parte = nome.substr(inicio, fim - inicio);
        if (!SoDigitos(parte) || parte.size() > 3 || StrToInt(parte) > 255 ||
            (partes == 0 && parte != "127"))
            return false;
        ++partes;
        inicio = fim + 1;
    }
    return partes == 4;
}

// O 504 de quem esperava com a balança em falha: o motivo da última leitura.
std::string BalancaNaoResponde(std::string motivo) {
    if (!motivo.empty() && motivo.back() != '.')
        motivo += '.';
    return "a balança não responde: " + motivo;
}

int64_t MsDesde(TRelogioMonotonico::time_point antes, TRelogioMonotonico::time_point agora) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora - antes).count();
    return std::max<int64_t>(ms, 0);
}

const std::string* Argumento(const TCabecalhos& consulta, const std::string& nome) {
    for (const auto& [chave, valor] : consulta)
        if (chave == nome)
            return &valor;
    return nullptr;
}

TResposta Erro(int codigo, const std::string& mensagem) {
    TResposta r;
    r.codigo = codigo;
    r.corpo = ErroEmJson(mensagem);
    return r;
}

// Um 403 que não leva CORS: a página que mandou não lê nem o erro.
TResposta RecusaSemCors(const std::string& mensagem) {
    TResposta r = Erro(403, mensagem);
    r.cabecalhos.emplace_back("Cache-Control", "no-store");
    r.cabecalhos.emplace_back("Content-Type", TipoJson);
    return r;
}

bool CaminhoConhecido(const std::string& caminho) {
    return caminho == "/peso" || caminho == "/eventos" || caminho == "/saude" ||
           caminho == "/trafego";
}

// Nomes de cabeçalho (token do HTTP) separados por vírgula: o que o preflight
// pode devolver sem levar adiante nada além de nomes.
bool ListaDeNomes(const std::string& texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == ',' || c == ' ';
    });
}

bool OrigemListada(const TPedido& p, const TAcesso& acesso) {
    if (!p.origem)
        return false;
    const auto normal = OrigemNormal(*p.origem);
    return normal &&
           std::find(acesso.origens.begin(), acesso.origens.end(), *normal) != acesso.origens.end();
}

// Um pedido que o navegador diz vir de outro site sem ser o CORS de uma origem
// listada: um <img>, um fetch no-cors ou um link de outra página. O GET com depois
// muda o que o próximo pedido recebe, e nenhum desses pode mexer nisso. Sem Fetch
// Metadata (curl, um PDV nativo, um navegador antigo) nada muda.
bool PedidoDeOutroSitio(const TPedido& p, bool origemListada) {
    const bool deOutroSitio = p.sitio && (*p.sitio == "cross-site" || *p.sitio == "same-site");
    const bool semCors = p.modo && *p.modo == "no-cors";
    if (semCors && !(p.sitio && *p.sitio == "same-origin"))
        return true;
    return deOutroSitio && !origemListada;
}

TResposta Decidir(const TPedido& p) {
    if (p.tamanhoDoCabecalho > LimiteDoCabecalho)
        return Erro(431, "A linha do pedido e os cabeçalhos passam de 8 KiB.");
    // O HTTP/1.1 exige o Host (RFC 9112, 3.2).
    if (p.versao == "HTTP/1.1" && !p.host)
        return Erro(400, "Pedido HTTP/1.1 sem o cabeçalho Host.");
    // Dois Host: cada parte do caminho (proxy, servidor) poderia ler um.
    if (p.hosts > 1)
        return Erro(400, "Pedido com mais de um cabeçalho Host.");
    if (p.metodo == "OPTIONS") {
        if (!p.origem)
            return Erro(403, "OPTIONS só responde ao preflight de uma origem de ORIGENS.");
        if (!CaminhoConhecido(p.caminho))
            return Erro(404, "Caminho desconhecido: " + p.caminho);
        TResposta r;
        r.codigo = 204;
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
    TResposta r;
    r.semCorpo = p.metodo == "HEAD";
    if (p.caminho == "/saude") {
        r.rota = TRota::Saude;
    } else if (p.caminho == "/trafego") {
        r.rota = TRota::Trafego;
    } else if (p.caminho == "/eventos") {
        r.rota = TRota::Eventos;
    } else if (p.caminho == "/peso") {
        r.rota = TRota::Peso;
        const std::string* estavel = Argumento(p.consulta, "estavel");
        if (estavel && *estavel != "0" && *estavel != "1")
            return Erro(400, "Valor inválido para estavel: " + *estavel + " (0 ou 1).");
        // Sem estavel=1 o depois não protegeria nada (a página receberia o peso de
        // agora), e a espera seria ignorada sem ninguém saber.
        for (const char* nome : {"depois", "espera", "execucao"})
            if (Argumento(p.consulta, nome) && !(estavel && *estavel == "1"))
                return Erro(400, std::string(nome) + " só vale com estavel=1 (/peso?estavel=1&" +
                                     nome + "=...): o próximo item é sempre uma leitura estável.");
        if (Argumento(p.consulta, "execucao") && !Argumento(p.consulta, "depois"))
            return Erro(400, "execucao só vale com depois=N: diz de que execução do servidor "
                             "é o número N.");
        if (estavel && *estavel == "1") {
            r.rota = TRota::PesoEstavel;
            r.esperaMs = EsperaMaximaMs;
            if (const std::string* espera = Argumento(p.consulta, "espera")) {
                if (!SoDigitos(*espera))
                    return Erro(400, "Valor inválido para espera: " + *espera +
                                         " (milissegundos, de 0 a 10000).");
                // Zeros à esquerda não contam; mais de 10 s vale 10 s, e um número
                // enorme não estoura.
                const std::string_view digitos = SemZerosAEsquerda(*espera);
                const int64_t ms = digitos.size() > 5 ? EsperaMaximaMs : StrToInt(digitos);
                r.esperaMs = static_cast<int>(std::min<int64_t>(ms, EsperaMaximaMs));
            }
            if (const std::string* depois = Argumento(p.consulta, "depois")) {
                r.proximoItem = true;
                if (const std::string* execucao = Argumento(p.consulta, "execucao"))
                    r.execucao = *execucao;
                if (*depois == "ultima")
                    return r;
                const std::string_view digitos = SemZerosAEsquerda(*depois);
                uint64_t n = 0;
                const auto fim = digitos.data() + digitos.size();
                const auto lido = std::from_chars(digitos.data(), fim, n);
                if (!SoDigitos(*depois) || lido.ec != std::errc() || lido.ptr != fim)
                    return Erro(400, "Valor inválido para depois: " + *depois +
                                         " (o número de uma leitura, de \"leitura\", ou "
                                         "ultima).");
                r.depois = n;
            }
        }
    } else {
        return Erro(404, "Caminho desconhecido: " + p.caminho);
    }
    return r;
}

} // namespace

TResposta Rotear(const TPedido& p, const TAcesso& acesso) {
    // Um site que aponta o próprio nome para 127.0.0.1 (DNS rebinding) chega
    // aqui com o Host dele: só os nomes da própria máquina passam.
    if (acesso.loopback && p.host && !HostDeLoopback(*p.host))
        return RecusaSemCors("Host não permitido: " + *p.host);
    const bool origemListada = OrigemListada(p, acesso);
    if (PedidoDeOutroSitio(p, origemListada))
        return RecusaSemCors("Pedido de outro site recusado (Sec-Fetch-Site: " +
                             p.sitio.value_or("") + ", Sec-Fetch-Mode: " + p.modo.value_or("") +
                             "): só uma página de ORIGENS, seção [SERVIDOR] de ZELQ.INI, pelo "
                             "fetch comum (CORS), fala com a balança.");
    TResposta r = p.origem && !origemListada
                      ? Erro(403, "Origem não permitida: " + *p.origem +
                                      " (acrescente-a a ORIGENS, seção [SERVIDOR] de ZELQ.INI).")
                      : Decidir(p);
    r.cabecalhos.emplace_back("Cache-Control", "no-store");
    if (r.rota == TRota::Trafego)
        r.cabecalhos.emplace_back("Content-Type", "text/plain; charset=utf-8");
    else if (r.rota != TRota::Eventos && r.codigo != 204)
        r.cabecalhos.emplace_back("Content-Type", TipoJson);
    AcrescentarCors(r, p, acesso);
    return r;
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
    std::string nome = LowerCase(host);
    const size_t doisPontos = nome.rfind(':');
    // O ":" de um IPv6 fica dentro dos colchetes; o da porta, depois deles.
    if (doisPontos != std::string::npos && nome.find(']', doisPontos) == std::string::npos) {
        if (!SoDigitos(std::string_view(nome).substr(doisPontos + 1)))
            return false;
        nome.resize(doisPontos);
    }
    return nome == "localhost" || nome == "[::1]" || Ipv4DeLoopback(nome);
}

bool AjustarDepois(TResposta& r, const std::string& execucao, uint64_t numeroAtual) {
    if (!r.depois)
        return true;
    if (r.execucao) {
        if (*r.execucao != execucao || *r.depois > numeroAtual)
            r.depois = 0;
        return true;
    }
    if (*r.depois <= numeroAtual)
        return true;
    r.codigo = 409;
    r.corpo = ErroEmJson(
        "A leitura " + IntToStr(static_cast<int64_t>(*r.depois)) +
        " de depois não é desta execução do servidor (ele reiniciou; a mais nova é a " +
        IntToStr(static_cast<int64_t>(numeroAtual)) +
        "): comece de novo com depois=ultima e mande, com cada número, o \"execucao\" da "
        "resposta (execucao=...).");
    r.rota = TRota::Pronta;
    return false;
}

void AcrescentarExecucao(std::string& corpo, const std::string& execucao) {
    if (corpo.size() < 2 || corpo.front() != '{' || corpo.back() != '}')
        return;
    corpo.pop_back();
    corpo += (corpo.size() > 1 ? ",\"execucao\":" : "\"execucao\":") + TextoJson(execucao) + "}";
}

std::string LeituraEmJson(const TLeituraServida& l, TRelogioMonotonico::time_point agora) {
    return LeituraEmJson(l.peso, l.resposta, l.modelo)
        .Texto("lido_em", DataUtc(l.lidoEm))
        .Inteiro("idade_ms", MsDesde(l.lidoEmMonotonico, agora))
        .Inteiro("leitura", static_cast<int64_t>(l.numero))
        .Texto();
}

std::string SaudeEmJson(const TSaude& s, TRelogioMonotonico::time_point agora) {
    TObjetoJson json;
    json.Texto("porta", s.porta)
        .Texto("dispositivo", s.dispositivo)
        .Logico("aberta", s.aberta)
        .Inteiro("leituras", static_cast<int64_t>(s.leituras))
        .Inteiro("falhas", static_cast<int64_t>(s.falhas));
    if (s.ultima)
        json.Inteiro("ultima_ms", MsDesde(*s.ultima, agora));
    else
        json.Nulo("ultima_ms");
    return json.Texto("versao", ZELQ_VERSAO).Numero("peso_minimo", s.pesoMinimo).Texto();
}

std::string ErroEmJson(const std::string& mensagem) {
    return TObjetoJson().Texto("erro", mensagem).Texto();
}

std::string EventoDaLeitura(const TLeituraServida& leitura, TRelogioMonotonico::time_point agora,
                            const std::string& execucao) {
    std::string json = LeituraEmJson(leitura, agora);
    AcrescentarExecucao(json, execucao);
    return "data: " + json + "\n\n";
}

void ResponderPeso(TResposta& r, const std::optional<TLeituraServida>& leitura,
                   TRelogioMonotonico::time_point agora) {
    r.codigo = leitura ? 200 : 503;
    r.corpo = leitura ? LeituraEmJson(*leitura, agora)
                      : ErroEmJson("Nenhuma leitura da balança ainda; tente de novo em instantes.");
}

void ResponderPesoEstavel(TResposta& r, const std::optional<TLeituraServida>& leitura,
                          TRelogioMonotonico::time_point agora, bool parando,
                          const std::optional<std::string>& falha) {
    r.codigo = leitura ? 200 : 504;
    if (leitura)
        r.corpo = LeituraEmJson(*leitura, agora);
    else if (parando)
        r.corpo = ErroEmJson(MensagemDeParada);
    else if (falha)
        r.corpo = ErroEmJson("Nenhuma leitura estável em " + IntToStr(r.esperaMs) +
                             " ms: " + BalancaNaoResponde(*falha));
    else
        r.corpo = ErroEmJson("Nenhuma leitura estável em " + IntToStr(r.esperaMs) + " ms.");
}

void ResponderProximoItem(TResposta& r, const TProximoItem& item,
                          TRelogioMonotonico::time_point agora) {
    ResponderPesoEstavel(r, item.leitura, agora, item.falta == TFaltaDoItem::Parando);
    const std::string semItem = "Nenhum item novo em " + IntToStr(r.esperaMs) + " ms: ";
    if (item.falta == TFaltaDoItem::PratoNaoEsvaziou)
        r.corpo = ErroEmJson(semItem + "o prato ainda não esvaziou depois do item anterior.");
    else if (item.falta == TFaltaDoItem::BalancaEmFalha)
        r.corpo = ErroEmJson(semItem + BalancaNaoResponde(item.motivo));
    else if (item.falta == TFaltaDoItem::SemItemEstavel)
        r.corpo =
            ErroEmJson(semItem + "o prato esvaziou, mas nenhum item estável acima de PESO_MINIMO "
                                 "está nele agora.");
}

TResposta RespostaDeLotado(unsigned limite) {
    TResposta r = Erro(503, "O servidor já atende " + IntToStr(static_cast<int64_t>(limite)) +
                                " conexões; tente de novo em instantes.");
    r.cabecalhos = {{"Cache-Control", "no-store"},
                    {"Content-Type", TipoJson},
                    {"Connection", "close"},
                    {"Retry-After", "1"}};
    return r;
}

} // namespace zelq
