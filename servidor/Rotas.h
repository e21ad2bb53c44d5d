// O que o servidor responde a cada pedido, sem soquete: quem pode perguntar
// (Host e Origin), o método, o caminho e os corpos em JSON. A cola com o
// libmicrohttpd só entrega o pedido e manda a resposta.
#pragma once

#include "servidor/Instantaneo.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelq {

using TCabecalhos = std::vector<std::pair<std::string, std::string>>;

inline constexpr size_t LimiteDoCabecalho = 8 * 1024;
inline constexpr int EsperaMaximaMs = 10000;
inline constexpr auto IntervaloDoComentario = std::chrono::seconds(15);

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
    bool redePrivada = false;                     // Access-Control-Request-Private-Network: true
    size_t tamanhoDoCabecalho = 0;                // linha do pedido e cabeçalhos
    std::string versao = "HTTP/1.1";              // a da linha do pedido
};

// Quem pode perguntar: o endereço é de loopback (vale a regra do Host) e as
// origens de ORIGENS, na forma normal (OrigemNormal).
struct TAcesso {
    bool loopback = true;
    std::vector<std::string> origens;
};

enum class TRota { Pronta, Peso, PesoEstavel, Eventos, Saude, Trafego };

struct TResposta {
    int codigo = 200;
    TRota rota = TRota::Pronta;
    std::string corpo;
    TCabecalhos cabecalhos;
    int esperaMs = 0; // PesoEstavel
    // PesoEstavel com depois: o próximo item depois da leitura N (depois=N), ou
    // depois da última dada como item (depois=ultima, sem número).
    bool proximoItem = false;
    std::optional<uint64_t> depois;
    // A execução do servidor de onde veio o número de depois (execucao=...).
    std::optional<std::string> execucao;
    bool semCorpo = false; // HEAD: a resposta do GET, sem o corpo
};

// Decide a resposta: as Prontas já vêm com o corpo; as outras o servidor completa
// com o instantâneo pelas funções abaixo. Os cabeçalhos (no-store, CORS) vêm sempre.
TResposta Rotear(const TPedido& pedido, const TAcesso& acesso);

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

// O número de depois diante desta execução (a que o servidor mostra em
// "execucao") e do número da leitura mais nova. Com a execução mandada, um número
// de outra execução, ou acima do que esta já deu, vale como "desde o começo desta
// execução" (depois=0); sem ela, um número acima do contador vira 409: a página
// guarda o de uma execução anterior. Falso quando r virou o 409.
bool AjustarDepois(TResposta& r, const std::string& execucao, uint64_t numeroAtual);
// Acrescenta "execucao" ao fim de um corpo JSON (toda resposta JSON a leva).
void AcrescentarExecucao(std::string& corpoJson, const std::string& execucao);

// Corpo da leitura: as cinco chaves do zelq-ler --json, lido_em e idade_ms.
std::string LeituraEmJson(const TLeituraServida& leitura, TRelogioMonotonico::time_point agora);
std::string SaudeEmJson(const TSaude& saude, TRelogioMonotonico::time_point agora);
std::string ErroEmJson(const std::string& mensagem);
// Um evento do fluxo: "data: <leitura com a execução>" e a linha em branco.
std::string EventoDaLeitura(const TLeituraServida& leitura, TRelogioMonotonico::time_point agora,
                            const std::string& execucao);

// Completa uma resposta de rota Peso, PesoEstavel ou Saude: o código e o corpo.
void ResponderPeso(TResposta& r, const std::optional<TLeituraServida>& leitura,
                   TRelogioMonotonico::time_point agora);
// Sem leitura, 'falha' (TInstantaneo::Falha) diz por que a balança não responde.
void ResponderPesoEstavel(TResposta& r, const std::optional<TLeituraServida>& leitura,
                          TRelogioMonotonico::time_point agora, bool parando = false,
                          const std::optional<std::string>& falha = std::nullopt);
void ResponderProximoItem(TResposta& r, const TProximoItem& item,
                          TRelogioMonotonico::time_point agora);
// Resposta a quem passou do limite de conexões: 503 e a conexão fecha.
TResposta RespostaDeLotado(unsigned limite);

} // namespace zelq
