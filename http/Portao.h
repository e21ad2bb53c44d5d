// O que todo pedido passa antes de uma rota, sem soquete: quem pode perguntar
// (Host, Origin, Fetch Metadata), o método, os limites e o CORS. Cada programa dá
// só a tabela das rotas dele; a cola com o libmicrohttpd entrega o pedido e manda
// a resposta.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelq {

class TBilhetes;
using TCabecalhos = std::vector<std::pair<std::string, std::string>>;
using TRelogioMonotonico = std::chrono::steady_clock;

inline constexpr size_t LimiteDoCabecalho = 8 * 1024;
inline constexpr auto IntervaloDoComentario = std::chrono::seconds(15);
inline constexpr const char* TipoJson = "application/json; charset=utf-8";

struct TPedido {
    std::string metodo;
    std::string caminho;
    TCabecalhos consulta; // argumentos depois do "?", já decodificados
    std::optional<std::string> host, origem;
    unsigned hosts = 0; // quantos cabeçalhos Host vieram
    // Fetch Metadata do navegador: de onde vem o pedido (Sec-Fetch-Site) e em
    // que modo (Sec-Fetch-Mode). Nada num cliente que não é navegador.
    std::optional<std::string> sitio, modo;
    std::optional<std::string> cabecalhosPedidos; // Access-Control-Request-Headers
    std::optional<std::string> autorizacao;       // Authorization
    std::string cookies;                          // os Cookie, juntos por "; "
    bool redePrivada = false;                     // Access-Control-Request-Private-Network: true
    size_t tamanhoDoCabecalho = 0;                // linha do pedido e cabeçalhos
    std::string versao = "HTTP/1.1";              // a da linha do pedido

    bool Head() const { return metodo == "HEAD"; }
    // O argumento da consulta (o primeiro com esse nome), ou nulo.
    const std::string* Argumento(std::string_view nome) const;
};

// Quem pode perguntar: o endereço é de loopback e as origens de ORIGENS, na forma
// normal (OrigemNormal).
struct TAcesso {
    // No loopback o Host só pode ser um nome de loopback; fora dele, também um
    // endereço IP (um DNS rebinding sempre chega com o nome de quem ataca) ou um
    // dos nomes desta máquina.
    bool loopback = true;
    std::vector<std::string> nomes; // em minúsculas, sem porta
    std::vector<std::string> origens;
    // Onde o administrador acrescenta uma origem, para as mensagens de recusa.
    std::string ondeFicamAsOrigens = "ORIGENS, seção [SERVIDOR] de ZELQ.INI";
    // Com um token, todo pedido o traz: "Authorization: Bearer TOKEN" ou o cookie
    // zelq_token, que o navegador recebe ao abrir qualquer caminho com ?token=TOKEN.
    std::string token;
    // Bilhetes de uso único para quem não manda cabeçalhos (o EventSource): dados
    // em GET /bilhete a um pedido com o token, valem num pedido com ?bilhete=.
    std::shared_ptr<TBilhetes> bilhetes;
    // As páginas servidas pelo próprio programa: a origem dele (a do Host) vale.
    bool propriaOrigem = false;
    // Chamada a cada origem recusada (a página lê a recusa; quem administra
    // também precisa saber). Das threads do HTTP; não pode lançar.
    std::function<void(const std::string& origem)> origemRecusada;
};

// Um fluxo de eventos (text/event-stream): o texto seguinte, já no formato do
// fluxo. Chamada na thread da conexão, uma vez atrás da outra.
class IFonteDoFluxo {
public:
    virtual ~IFonteDoFluxo() = default;
    // Espera o próximo texto até o prazo (vazio no prazo) ou até desistir() dizer
    // sim; nada quando o fluxo acabou (quem o alimenta parou).
    virtual std::optional<std::string> Proximo(TRelogioMonotonico::time_point prazo,
                                               const std::function<bool()>& desistir) = 0;
};

struct TResposta {
    int codigo = 200;
    std::string corpo;
    TCabecalhos cabecalhos;
    // O Content-Type; vazio em respostas sem corpo (204).
    std::string tipo = TipoJson;
    // Com uma fonte, o corpo é o fluxo (o corpo acima vai antes dele).
    std::unique_ptr<IFonteDoFluxo> fluxo;
    // O cliente foi embora enquanto a rota esperava: nada a mandar, a conexão fecha.
    bool abandonada = false;
    // No fim do pedido: entregue é a resposta inteira no cliente, com o corpo
    // (nunca num HEAD). O que a rota deu e não chegou volta por aqui.
    std::function<void(bool entregue)> aoTerminar;
};

// O que a rota sabe da conexão enquanto responde.
struct TContextoDoPedido {
    // O cliente fechou (ou a conexão caiu): a resposta não chegaria a ninguém.
    std::function<bool()> clienteFoiEmbora;
    // O cliente foi embora ou o servidor está parando: quem espera desiste.
    std::function<bool()> desistir;
};

using TAtender = std::function<TResposta(const TPedido&, const TContextoDoPedido&)>;
struct TRotaHttp {
    std::string caminho;
    TAtender atender;
};
using TTabelaDeRotas = std::vector<TRotaHttp>;

// O pedido passa pelo portão e vai à rota do caminho; a resposta sai com os
// cabeçalhos de sempre (no-store, CORS, o tipo).
TResposta Encaminhar(const TPedido& pedido, const TAcesso& acesso, const TTabelaDeRotas& rotas,
                     const TContextoDoPedido& contexto);

// 200 com o corpo JSON dado.
TResposta Json(std::string corpo);
// {"erro": mensagem}, com o código dado.
TResposta Erro(int codigo, const std::string& mensagem);
std::string ErroEmJson(const std::string& mensagem);

// Uma origem como o navegador a manda, na forma em que se compara: esquema e
// nome em minúsculas, sem a barra do fim e sem a porta padrão do esquema
// ("HTTP://Loja:80/" -> "http://loja"). Nada quando o texto não é uma origem
// (esquema http ou https, um nome, uma porta opcional e nenhum caminho).
std::optional<std::string> OrigemNormal(std::string_view texto);
// ORIGENS de ZELQ.INI: separadas por vírgula, brancos em volta ignorados; cada
// uma na forma normal. As que não são origens vão para 'invalidas', como escritas.
std::vector<std::string> ListaDeOrigens(const std::string& texto,
                                        std::vector<std::string>* invalidas = nullptr);
// Os cabeçalhos de CORS de uma resposta a uma origem listada.
void AcrescentarCors(TResposta& r, const TPedido& pedido, const TAcesso& acesso);
// "localhost", um endereço 127.x.y.z ou "[::1]", com ou sem ":porta".
bool HostDeLoopback(const std::string& host);
// O Host vale para este acesso (veja TAcesso::loopback).
bool HostPermitido(const std::string& host, const TAcesso& acesso);

// O cookie que guarda o token no navegador.
inline constexpr const char* CookieDoToken = "zelq_token";
// Os dois textos são iguais? Sem parar no primeiro byte diferente (o tempo não diz
// quanto de um token estava certo).
bool IguaisEmTempoConstante(std::string_view a, std::string_view b);

// Resposta a quem passou do limite de conexões: 503 e a conexão fecha.
TResposta RespostaDeLotado(unsigned limite);

} // namespace zelq
