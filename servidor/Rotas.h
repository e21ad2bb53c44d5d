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

// Corpo da leitura: as cinco chaves do zelq-ler --json, lido_em e idade_ms.
std::string LeituraEmJson(const TLeituraServida& leitura, TRelogioMonotonico::time_point agora);
std::string SaudeEmJson(const TSaude& saude, TRelogioMonotonico::time_point agora);
std::string ErroEmJson(const std::string& mensagem);
// Um evento do fluxo: "data: <leitura>" e a linha em branco.
std::string EventoDaLeitura(const TLeituraServida& leitura, TRelogioMonotonico::time_point agora);

// Completa uma resposta de rota Peso, PesoEstavel ou Saude: o código e o corpo.
void ResponderPeso(TResposta& r, const std::optional<TLeituraServida>& leitura,
                   TRelogioMonotonico::time_point agora);
void ResponderPesoEstavel(TResposta& r, const std::optional<TLeituraServida>& leitura,
                          TRelogioMonotonico::time_point agora, bool parando = false);
void ResponderProximoItem(TResposta& r, const TProximoItem& item,
                          TRelogioMonotonico::time_point agora);
// Resposta a quem passou do limite de conexões: 503 e a conexão fecha.
TResposta RespostaDeLotado(unsigned limite);

} // namespace zelq
