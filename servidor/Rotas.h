// As rotas da balança: /peso (e a venda), /eventos, /saude e /trafego, sobre o
// instantâneo e o anel do tráfego. O portão (Host, Origin, CORS, limites) e a
// cola com o libmicrohttpd são do http/, iguais para qualquer programa.
#pragma once

#include "http/Portao.h"
#include "platform/CapturaDeTrafego.h"
#include "platform/Json.h"
#include "servidor/Instantaneo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zelq {

inline constexpr int EsperaMaximaMs = 10000;

// O que um GET /peso pede.
struct TPedidoDePeso {
    bool estavel = false;
    int esperaMs = 0; // com estavel
    // Com depois: o próximo item depois da leitura N (depois=N), ou depois da
    // última dada como item (depois=ultima, sem número).
    bool proximoItem = false;
    std::optional<uint64_t> depois;
    // A execução do servidor de onde veio o número de depois (execucao=...).
    std::optional<std::string> execucao;
};

// Os argumentos de /peso em 'saida'; o 400 quando algum não vale.
std::optional<TResposta> LerPedidoDePeso(const TPedido& pedido, TPedidoDePeso& saida);

// O número de depois diante desta execução (a que o servidor mostra em
// "execucao") e do número da leitura mais nova. Com a execução mandada, um número
// de outra execução, ou acima do que esta já deu, vale como "desde o começo desta
// execução" (depois=0); sem ela, um número acima do contador vira o 409 devolvido:
// a página guarda o de uma execução anterior.
std::optional<TResposta> AjustarDepois(TPedidoDePeso& pedido, const std::string& execucao,
                                       uint64_t numeroAtual);
// Acrescenta "execucao" ao fim de um corpo JSON (toda resposta JSON a leva).
void AcrescentarExecucao(std::string& corpoJson, const std::string& execucao);

// Corpo da leitura: a leitura do laço (LeituraEmJson) e a idade dela, idade_ms.
std::string LeituraServidaEmJson(const TLeitura& leitura, TRelogioMonotonico::time_point agora);
// 'mais' acrescenta campos do programa (o estado do MQTT).
std::string SaudeEmJson(const TSaude& saude, TRelogioMonotonico::time_point agora,
                        const std::function<void(TObjetoJson&)>& mais = {});
// Um evento do fluxo: "data: <leitura com a execução>" e a linha em branco.
std::string EventoDaLeitura(const TLeitura& leitura, TRelogioMonotonico::time_point agora,
                            const std::string& execucao);

// As respostas de /peso: a última leitura (503 sem nenhuma), a próxima estável
// (504 no prazo; sem leitura, 'falha' diz por que a balança não responde) e o
// próximo item.
TResposta RespostaDePeso(const TLeituraCompartilhada& leitura,
                         TRelogioMonotonico::time_point agora);
TResposta RespostaDePesoEstavel(const TLeituraCompartilhada& leitura,
                                TRelogioMonotonico::time_point agora, int esperaMs,
                                bool parando = false,
                                const std::optional<std::string>& falha = std::nullopt);
TResposta RespostaDoProximoItem(const TProximoItem& item, TRelogioMonotonico::time_point agora,
                                int esperaMs);

// O que o programa põe nas rotas além da balança: quem fica sabendo de cada item
// entregue inteiro (chamado da thread do HTTP: não pode bloquear) e os campos a
// mais do /saude.
struct TExtrasDaBalanca {
    std::function<void(const TLeitura&)> aoEntregar;
    std::function<void(TObjetoJson&)> naSaude;
};

// A tabela das rotas da balança; o instantâneo e o anel vivem mais que o servidor.
TTabelaDeRotas RotasDaBalanca(TInstantaneo& instantaneo, const TAnelDeTrafego& trafego,
                              TExtrasDaBalanca extras = {});

} // namespace zelq
