/*
 * Turns requests about the scale into HTTP replies, built from the shared snapshot and the traffic
 * ring. For /peso, the arguments are parsed first, then an item number is checked against the
 * current run, and only then does the request wait for a reading; the result becomes JSON or an
 * error that explains the timeout. /eventos sends the current reading and hands the connection to
 * a stream that waits for changes. The JSON builders are plain functions that take the time as an
 * argument, and the MQTT publisher uses them for its own bodies.
 */
#include "servidor/Rotas.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"
#include "protocol/LeituraJson.h"

#include <algorithm>
#include <charconv>

namespace zelq {

namespace {

const char* const MensagemDeParada =
    "O servidor está parando; nenhuma leitura nova será dada. Peça de novo quando ele voltar.";

// O 504 de quem esperava com a balança em falha: o motivo da última leitura.
std::string BalancaNaoResponde(std::string motivo) {
    // Device messages may or may not end in a full stop. "porta fechada" gains one and "porta
    // fechada." stays as it is, so the sentence ends the same way.
    if (!motivo.empty() && motivo.back() != '.')
        motivo += '.';
    return "a balança não responde: " + motivo;
}

int64_t MsDesde(TRelogioMonotonico::time_point antes, TRelogioMonotonico::time_point agora) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora - antes).count();
    // A reading can be newer than the caller's clock sample: Peso takes the time before fetching
    // the last reading, so one stored in between would give a negative age. It is reported as 0.
    return std::max<int64_t>(ms, 0);
}

// As leituras que mudaram, como eventos, para um cliente de /eventos.
class TFluxoDeLeituras : public IFonteDoFluxo {
public:
    TFluxoDeLeituras(TInstantaneo& instantaneo, uint64_t cursor)
        : fInstantaneo(instantaneo), fCursor(cursor) {}

    // Three outcomes: nullopt ends the stream once the snapshot has stopped, text carries the
    // changes in order, and an empty string means the wait ended with nothing to send. Several
    // changes found together go out as consecutive events in one string.
    std::optional<std::string> Proximo(TRelogioMonotonico::time_point prazo,
                                       const std::function<bool()>& desistir) override {
        if (fInstantaneo.Parado())
            return std::nullopt;
        std::string texto;
        for (const TLeituraCompartilhada& l :
             fInstantaneo.EsperarMudancas(fCursor, prazo, desistir))
            texto += EventoDaLeitura(*l, TRelogioMonotonico::now(), fInstantaneo.Execucao());
        return texto;
    }

private:
    TInstantaneo& fInstantaneo;
    uint64_t fCursor;
};

// Handles the three forms of /peso: the last reading at once, the next item sold, or the next
// stable reading. The deadline counts from the arrival here, and ctx.desistir lets the waits end
// early.
TResposta Peso(TInstantaneo& inst, const TPedido& p, const TContextoDoPedido& ctx,
               const std::function<void(const TLeitura&)>& aoEntregar) {
    TPedidoDePeso pedido;
    if (auto erro = LerPedidoDePeso(p, pedido))
        return std::move(*erro);
    const auto agora = TRelogioMonotonico::now();
    if (!pedido.estavel)
        return RespostaDePeso(inst.Ultima(), agora);
    const auto prazo = agora + std::chrono::milliseconds(pedido.esperaMs);
    if (pedido.proximoItem) {
        // Must come before the wait: it may lower depois to 0, or refuse with a 409 a number that
        // this run has not reached yet and that would otherwise be waited for in vain.
        if (auto conflito = AjustarDepois(pedido, inst.Execucao(), inst.NumeroAtual()))
            return std::move(*conflito);
        TProximoItem item = inst.EsperarProximoItem(pedido.depois, prazo, ctx.desistir);
        TResposta r = RespostaDoProximoItem(item, TRelogioMonotonico::now(), pedido.esperaMs);
        // O item fica vendido só para quem recebeu a resposta inteira; um cliente
        // que foi embora (ou um HEAD) o devolve a quem espera o próximo.
        if (item.leitura)
            r.aoTerminar = [&inst, item, aoEntregar](bool entregue) {
                if (!entregue)
                    inst.DesfazerVenda(item);
                else if (aoEntregar)
                    aoEntregar(*item.leitura);
            };
        r.abandonada = ctx.clienteFoiEmbora();
        return r;
    }
    // Só uma leitura estável que ainda vai chegar: a guardada pode ter segundos e
    // a balança estar oscilando agora.
    const TLeituraCompartilhada leitura =
        inst.EsperarEstavel(inst.NumeroAtual(), prazo, ctx.desistir);
    if (!leitura && ctx.clienteFoiEmbora()) {
        TResposta r;
        r.abandonada = true;
        return r;
    }
    // The fault is fetched only when no reading came, since a reading takes precedence over any
    // reason for failure.
    return RespostaDePesoEstavel(leitura, TRelogioMonotonico::now(), pedido.esperaMs, inst.Parado(),
                                 leitura ? std::nullopt : inst.Falha());
}

} // namespace

// Returns nullopt when the arguments are valid, with saida filled. It is filled step by step, so
// after an error it may be half written and must not be used.
std::optional<TResposta> LerPedidoDePeso(const TPedido& p, TPedidoDePeso& saida) {
    const std::string* estavel = p.Argumento("estavel");
    // Only the exact texts 0 and 1 are accepted. A missing argument counts as 0, while
    // estavel=true gets a 400 rather than quietly returning an unstable weight.
    if (estavel && *estavel != "0" && *estavel != "1")
        return Erro(400, "Valor inválido para estavel: " + *estavel + " (0 ou 1).");
    saida.estavel = estavel && *estavel == "1";
    // Sem estavel=1 o depois não protegeria nada (a página receberia o peso de
    // agora), e a espera seria ignorada sem ninguém saber.
    for (const char* nome : {"depois", "espera", "execucao"})
        if (p.Argumento(nome) && !saida.estavel)
            return Erro(400, std::string(nome) + " só vale com estavel=1 (/peso?estavel=1&" + nome +
                                 "=...): o próximo item é sempre uma leitura estável.");
    // Checked after the estavel rule, so execucao sent without estavel=1 gets that message first.
    if (p.Argumento("execucao") && !p.Argumento("depois"))
        return Erro(400, "execucao só vale com depois=N: diz de que execução do servidor é o "
                         "número N.");
    if (!saida.estavel)
        return std::nullopt;
    saida.esperaMs = EsperaMaximaMs;
    if (const std::string* espera = p.Argumento("espera")) {
        if (!SoDigitos(*espera))
            return Erro(400, "Valor inválido para espera: " + *espera +
                                 " (milissegundos, de 0 a 10000).");
        // Zeros à esquerda não contam; mais de 10 s vale 10 s, e um número
        // enorme não estoura.
        const std::string_view digitos = SemZerosAEsquerda(*espera);
        // The length is tested before converting. "0002500" becomes "2500" and gives 2500 ms;
        // "15000" has five digits, is converted and then cut to 10000; "123456" has six and
        // becomes 10000 without being converted.
        const int64_t ms = digitos.size() > 5 ? EsperaMaximaMs : StrToInt(digitos);
        saida.esperaMs = static_cast<int>(std::min<int64_t>(ms, EsperaMaximaMs));
    }
    if (const std::string* depois = p.Argumento("depois")) {
        saida.proximoItem = true;
        if (const std::string* execucao = p.Argumento("execucao"))
            saida.execucao = *execucao;
        // Leaves depois empty while proximoItem is true. That combination means "after the last
        // item given", and AjustarDepois lets it through untouched.
        if (*depois == "ultima")
            return std::nullopt;
        const std::string_view digitos = SemZerosAEsquerda(*depois);
        uint64_t n = 0;
        const auto fim = digitos.data() + digitos.size();
        const auto lido = std::from_chars(digitos.data(), fim, n);
        // Unlike espera, a number too large is refused, not capped: 18446744073709551616 does not
        // fit in 64 bits, from_chars reports out of range and the reply is a 400. Capping would
        // silently point to another reading.
        if (!SoDigitos(*depois) || lido.ec != std::errc() || lido.ptr != fim)
            return Erro(400, "Valor inválido para depois: " + *depois +
                                 " (o número de uma leitura, de \"leitura\", ou ultima).");
        saida.depois = n;
    }
    return std::nullopt;
}

std::optional<TResposta> AjustarDepois(TPedidoDePeso& p, const std::string& execucao,
                                       uint64_t numeroAtual) {
    if (!p.depois)
        return std::nullopt;
    if (p.execucao) {
        // With the current reading at 40, depois=12 from this same run stays 12. The same 12 from
        // another run becomes 0, because the two counts are unrelated, and so does 57, which this
        // run has not reached.
        if (*p.execucao != execucao || *p.depois > numeroAtual)
            p.depois = 0;
        return std::nullopt;
    }
    // Without execucao the number is the only evidence: at 40, depois=57 cannot belong to this run
    // and gets the 409, while 12 is accepted as it is.
    if (*p.depois <= numeroAtual)
        return std::nullopt;
    return Erro(409, "A leitura " + UIntToStr(*p.depois) +
                         " de depois não é desta execução do servidor (ele reiniciou; a mais nova "
                         "é a " +
                         UIntToStr(numeroAtual) +
                         "): comece de novo com depois=ultima e mande, com cada número, o "
                         "\"execucao\" da resposta (execucao=...).");
}

void AcrescentarExecucao(std::string& corpo, const std::string& execucao) {
    // A body that is not a JSON object is left alone, since there is no closing brace to open and
    // adding a field would break it.
    if (corpo.size() < 2 || corpo.front() != '{' || corpo.back() != '}')
        return;
    corpo.pop_back();
    // The size after removing the brace tells whether a comma is needed: "{}" leaves one character
    // and gets none, while "{"a":1}" leaves more and gets one before the new field.
    corpo += (corpo.size() > 1 ? ",\"execucao\":" : "\"execucao\":") + TextoJson(execucao) + "}";
}

std::string LeituraServidaEmJson(const TLeitura& l, TRelogioMonotonico::time_point agora) {
    return LeituraEmJson(l).Inteiro("idade_ms", MsDesde(l.quandoMonotonico, agora)).Texto();
}

std::string SaudeEmJson(const TSaude& s, TRelogioMonotonico::time_point agora,
                        const std::function<void(TObjetoJson&)>& mais) {
    TObjetoJson json;
    json.Texto("porta", s.porta)
        .Texto("dispositivo", s.dispositivo)
        .Logico("aberta", s.aberta)
        .Inteiro("leituras", static_cast<int64_t>(s.leituras))
        .Inteiro("falhas", static_cast<int64_t>(s.falhas));
    // Before the first reading the field is null rather than missing or 0, because 0 would mean a
    // reading taken just now.
    if (s.ultima)
        json.Inteiro("ultima_ms", MsDesde(*s.ultima, agora));
    else
        json.Nulo("ultima_ms");
    json.Texto("versao", ZELQ_VERSAO).Numero("peso_minimo", s.pesoMinimo);
    if (mais)
        mais(json);
    return json.Texto();
}

std::string EventoDaLeitura(const TLeitura& leitura, TRelogioMonotonico::time_point agora,
                            const std::string& execucao) {
    std::string json = LeituraServidaEmJson(leitura, agora);
    AcrescentarExecucao(json, execucao);
    // In server-sent events the blank line closes the event; without the second line break the
    // browser would keep the data and not deliver it.
    return "data: " + json + "\n\n";
}

TResposta RespostaDePeso(const TLeituraCompartilhada& leitura,
                         TRelogioMonotonico::time_point agora) {
    if (leitura)
        return Json(LeituraServidaEmJson(*leitura, agora));
    return Erro(503, "Nenhuma leitura da balança ainda; tente de novo em instantes.");
}

TResposta RespostaDePesoEstavel(const TLeituraCompartilhada& leitura,
                                TRelogioMonotonico::time_point agora, int esperaMs, bool parando,
                                const std::optional<std::string>& falha) {
    // The order decides the answer: a reading that arrived is delivered even if the server is
    // stopping, and the stop message comes before a fault, since the client should ask again later
    // whatever the scale's state.
    if (leitura)
        return Json(LeituraServidaEmJson(*leitura, agora));
    if (parando)
        return Erro(504, MensagemDeParada);
    const std::string semEstavel = "Nenhuma leitura estável em " + IntToStr(esperaMs) + " ms";
    if (falha)
        return Erro(504, semEstavel + ": " + BalancaNaoResponde(*falha));
    return Erro(504, semEstavel + ".");
}

TResposta RespostaDoProximoItem(const TProximoItem& item, TRelogioMonotonico::time_point agora,
                                int esperaMs) {
    const std::string semItem = "Nenhum item novo em " + IntToStr(esperaMs) + " ms: ";
    // There is no default label, so a value added to the enum without a case would drop to the
    // stable reply below. Nenhuma goes there to deliver its reading, and Parando to get the stop
    // message.
    switch (item.falta) {
    case TFaltaDoItem::PratoNaoEsvaziou:
        return Erro(504, semItem + "o prato ainda não esvaziou depois do item anterior.");
    case TFaltaDoItem::BalancaEmFalha:
        return Erro(504, semItem + BalancaNaoResponde(item.motivo));
    case TFaltaDoItem::SemItemEstavel:
        return Erro(504, semItem + "o prato esvaziou, mas nenhum item estável acima de "
                                   "PESO_MINIMO está nele agora.");
    case TFaltaDoItem::Parando:
    case TFaltaDoItem::Nenhuma:
        break;
    }
    return RespostaDePesoEstavel(item.leitura, agora, esperaMs,
                                 item.falta == TFaltaDoItem::Parando);
}

TTabelaDeRotas RotasDaBalanca(TInstantaneo& inst, const TAnelDeTrafego& trafego,
                              TExtrasDaBalanca extras) {
    return {
        {"/peso",
         [&inst, aoEntregar = extras.aoEntregar](const TPedido& p, const TContextoDoPedido& ctx) {
             return Peso(inst, p, ctx, aoEntregar);
         }},
        {"/eventos",
         [&inst](const TPedido&, const TContextoDoPedido&) {
             TResposta r;
             r.tipo = "text/event-stream; charset=utf-8";
             // A primeira mensagem é a leitura de agora; depois, cada mudança.
             const TLeituraCompartilhada ultima = inst.Ultima();
             if (ultima)
                 r.corpo = EventoDaLeitura(*ultima, TRelogioMonotonico::now(), inst.Execucao());
             // The cursor starts at the number of the same reading just written to the body.
             // Asking for the last reading again here could return a newer one, which would then
             // be skipped. With no reading yet, it starts at 0.
             r.fluxo = std::make_unique<TFluxoDeLeituras>(inst, ultima ? ultima->numero : 0);
             return r;
         }},
        {"/saude",
         [&inst, naSaude = extras.naSaude](const TPedido&, const TContextoDoPedido&) {
             return Json(SaudeEmJson(inst.Saude(), TRelogioMonotonico::now(), naSaude));
         }},
        {"/trafego",
         [&trafego](const TPedido&, const TContextoDoPedido&) {
             TResposta r = Json(trafego.Texto());
             // Json is used to build the reply, but the captured traffic is plain text, so the
             // content type is replaced.
             r.tipo = "text/plain; charset=utf-8";
             return r;
         }},
    };
}

} // namespace zelq
