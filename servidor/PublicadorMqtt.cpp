/*
 * Publishes the scale's readings, its health and sold items to an MQTT broker from a single
 * thread. Other threads only append to a bounded queue under fTrava or copy the status out. Laco
 * alternates a short network step, a wait for new readings and Entregar, which moves queued
 * messages to libmosquitto while few are unconfirmed. On each connection, state left in the queue
 * is replaced by the current one, while waiting items are kept. Comecar starts the thread; Parar
 * lets it say goodbye and joins it.
 */
#include "servidor/PublicadorMqtt.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "protocol/LeituraJson.h"
#include "servidor/Diario.h"
#include "servidor/Rotas.h"

#include <mosquitto.h>

#include <algorithm>
#include <chrono>

namespace zelq {

namespace {

using namespace std::chrono_literals;

// Publicadas e ainda sem confirmação do broker: além disso a fila espera (o
// libmosquitto guardaria sem limite).
constexpr int PendentesNoMaximo = 20;

} // namespace

TPublicadorMqtt::TPublicadorMqtt(TCfgMqtt cfg, std::string senha, TInstantaneo& instantaneo)
    : fCfg(std::move(cfg)), fInstantaneo(instantaneo) {
    TConexaoMqtt::TAvisos avisos;
    avisos.aoFalhar = [this](const std::string& erro) { Falhou(erro); };
    avisos.aoConfirmar = [this] {
        // A new connection sets the count to zero, so the guard keeps a confirmation that finds
        // nothing pending from taking it below zero, which would let Entregar exceed its limit.
        if (fPendentes > 0)
            --fPendentes;
    };
    fConexao = std::make_unique<TConexaoMqtt>(
        fCfg, NivelDeTopico(fCfg.prefixo + "-" + fCfg.loja + "-" + fCfg.caixa), senha,
        TConexaoMqtt::TTestamento{fCfg.Topico("estado"), "offline"}, std::move(avisos),
        "zelq-servidor");
}

TPublicadorMqtt::~TPublicadorMqtt() {
    Parar();
}

void TPublicadorMqtt::Comecar() {
    fThread = std::thread([this] { Laco(); });
}

void TPublicadorMqtt::Parar() {
    // The flag goes up before the join, since Laco tests it once per turn and the goodbye runs on
    // that thread after the loop. A second call, such as the destructor's after an explicit Parar,
    // finds nothing to join and returns.
    fParar = true;
    if (fThread.joinable())
        fThread.join();
}

void TPublicadorMqtt::Falhou(const std::string& erro) {
    {
        // The lock covers only the assignment and is released before the log is written, so a slow
        // log does not hold up threads that queue items or ask for the status.
        std::lock_guard trava(fTrava);
        fErro = erro;
    }
    Registrar("MQTT " + fCfg.Endereco() + ": " + erro, TGravidade::Aviso);
}

// The age in the body is fixed when the body is built: a message that waits in the queue, or stays
// retained at the broker, keeps the idade_ms of this moment.
std::string TPublicadorMqtt::CorpoDaLeitura(const TLeitura& l) const {
    std::string corpo = LeituraServidaEmJson(l, TRelogioMonotonico::now());
    AcrescentarExecucao(corpo, fInstantaneo.Execucao());
    return corpo;
}

std::string TPublicadorMqtt::CorpoDaSaude() const {
    // O intervalo vai junto: quem olha a loja sabe quando um caixa está atrasado.
    std::string corpo =
        SaudeEmJson(fInstantaneo.Saude(), TRelogioMonotonico::now(),
                    [this](TObjetoJson& json) { json.Inteiro("intervalo", fCfg.intervaloS); });
    AcrescentarExecucao(corpo, fInstantaneo.Execucao());
    return corpo;
}

void TPublicadorMqtt::Enfileirar(TMensagem m) {
    std::lock_guard trava(fTrava);
    // At 256 messages one leaves before the new one enters. With item, state, state at the front,
    // the first state goes and the item stays; only a queue made up entirely of items loses its
    // oldest item. Either way the loss is counted for the health report.
    if (fFila.size() >= TamanhoDaFila) {
        // Sai a mensagem de estado mais velha: a que chega é mais nova que ela.
        auto velha = fFila.begin();
        while (velha != fFila.end() && velha->tipo != TTipo::Estado)
            ++velha;
        fFila.erase(velha != fFila.end() ? velha : fFila.begin());
        ++fDescartadas;
    }
    fFila.push_back(std::move(m));
}

void TPublicadorMqtt::ItemVendido(const TLeitura& leitura) {
    // Not retained, unlike the state messages: a retained sale would be handed to later
    // subscribers as if it had just happened. The Item type also spares it when a reconnection
    // clears old state.
    Enfileirar({fCfg.Topico("item"), CorpoDaLeitura(leitura), false, TTipo::Item});
}

void TPublicadorMqtt::PublicarEstadoAtual(uint64_t& cursor) {
    {
        // O que esperava da conexão anterior fica velho: vai o estado de agora.
        std::lock_guard trava(fTrava);
        std::erase_if(fFila, [](const TMensagem& m) { return m.tipo == TTipo::Estado; });
    }
    std::deque<TMensagem> primeiro;
    primeiro.push_back({fCfg.Topico("estado"), "online", true, TTipo::Estado});
    if (fCfg.descoberta) {
        const std::string id = NivelDeTopico(fCfg.prefixo + "_" + fCfg.loja + "_" + fCfg.caixa);
        TObjetoJson aparelho;
        aparelho.Bruto("identifiers", "[" + TextoJson(id) + "]")
            .Texto("name", "Balança " + fCfg.caixa + " (" + fCfg.loja + ")")
            .Texto("manufacturer", "ZELQ")
            .Texto("model", "zelq-servidor")
            .Texto("sw_version", ZELQ_VERSAO);
        TObjetoJson config;
        config.Texto("name", "Peso")
            .Texto("unique_id", id + "_peso")
            .Texto("state_topic", fCfg.Topico("leitura"))
            .Texto("value_template", "{{ value_json.peso if value_json.peso >= 0 else None }}")
            .Texto("unit_of_measurement", "kg")
            .Texto("device_class", "weight")
            .Texto("state_class", "measurement")
            .Texto("availability_topic", fCfg.Topico("estado"))
            .Texto("payload_available", "online")
            .Texto("payload_not_available", "offline")
            .Bruto("device", aparelho.Texto());
        primeiro.push_back(
            {"homeassistant/sensor/" + id + "/peso/config", config.Texto(), true, TTipo::Estado});
    }
    // As mudanças até esta leitura já estão nela: não saem de novo.
    if (const TLeituraCompartilhada l = fInstantaneo.Ultima()) {
        primeiro.push_back({fCfg.Topico("leitura"), CorpoDaLeitura(*l), true, TTipo::Estado});
        // If cursor is 5 and this reading is number 9, the loop next waits for changes after 9.
        // The max keeps the cursor from going back and repeating changes already queued.
        cursor = std::max(cursor, l->numero);
    }
    primeiro.push_back({fCfg.Topico("saude"), CorpoDaSaude(), true, TTipo::Estado});
    // The bodies are built before taking the lock, so ItemVendido waits only for the insertion.
    // Going in at the front puts online and the current state ahead of items left from an earlier
    // connection.
    std::lock_guard trava(fTrava);
    fFila.insert(fFila.begin(), primeiro.begin(), primeiro.end());
}

void TPublicadorMqtt::Entregar() {
    while (fConectado && fPendentes < PendentesNoMaximo) {
        TMensagem m;
        {
            std::lock_guard trava(fTrava);
            if (fFila.empty())
                return;
            m = std::move(fFila.front());
            fFila.pop_front();
        }
        // Counted before the call, so a confirmation cannot arrive before its own count; the guard
        // in aoConfirmar would ignore it and the slot would stay occupied.
        ++fPendentes;
        const int rc =
            mosquitto_publish(fConexao->Cliente(), nullptr, m.topico.c_str(),
                              static_cast<int>(m.corpo.size()), m.corpo.data(), 1, m.retida);
        if (rc != MOSQ_ERR_SUCCESS) {
            --fPendentes;
            // Volta para a frente: sai na próxima conexão (um estado é trocado
            // pelo de agora; um item, não).
            std::lock_guard trava(fTrava);
            fFila.push_front(std::move(m));
            return;
        }
    }
}

// The order of each turn matters: the network step comes first, so fConectado is fresh and
// confirmations have freed slots before Entregar runs at the end.
void TPublicadorMqtt::Laco() {
    uint64_t cursor = 0;
    auto ultimaLeitura = TRelogioMonotonico::time_point{};
    bool portaAberta = false;
    while (!fParar) {
        const auto passo = fConexao->Passo(1ms);
        fConectado = fConexao->Conectada();
        auto agora = TRelogioMonotonico::now();
        if (passo == TConexaoMqtt::TPasso::Conectou) {
            fPendentes = 0;
            {
                std::lock_guard trava(fTrava);
                fErro.clear();
            }
            Registrar("MQTT: conectado a " + fCfg.Endereco() + ", publicando em " +
                      fCfg.Topico("#"));
            PublicarEstadoAtual(cursor);
            ultimaLeitura = agora;
        }
        // This wait paces the loop. Connected, it is short because confirmations and items queued
        // by other threads are only handled on the next turn; disconnected, there is nothing to
        // deliver and it can be longer.
        const auto prazo = agora + (fConectado ? 20ms : 100ms);
        for (const TLeituraCompartilhada& l : fInstantaneo.EsperarMudancas(cursor, prazo)) {
            Enfileirar({fCfg.Topico("leitura"), CorpoDaLeitura(*l), true, TTipo::Estado});
            ultimaLeitura = TRelogioMonotonico::now();
        }
        agora = TRelogioMonotonico::now();
        const bool aberta = fInstantaneo.Saude().aberta;
        // With intervaloS = 30 and the last reading queued at 100 s, the beat is due at 130 s; a
        // new reading at 120 s moves it to 150 s.
        const bool batimento = agora - ultimaLeitura >= std::chrono::seconds(fCfg.intervaloS);
        if (fConectado && (batimento || aberta != portaAberta)) {
            // Sem mudança no intervalo (ou a porta abriu ou fechou): a leitura de
            // agora e a saúde de novo, para quem olha saber que o caixa vive.
            if (batimento)
                if (const TLeituraCompartilhada l = fInstantaneo.Ultima())
                    Enfileirar({fCfg.Topico("leitura"), CorpoDaLeitura(*l), true, TTipo::Estado});
            Enfileirar({fCfg.Topico("saude"), CorpoDaSaude(), true, TTipo::Estado});
            ultimaLeitura = agora;
            portaAberta = aberta;
        }
        if (fConectado)
            Entregar();
    }
    // O fim limpo: offline retido, entregue em até 1 s, e a desconexão (sem o
    // testamento, que é para a queda).
    if (fConexao->Conectada()) {
        const std::string estado = fCfg.Topico("estado");
        // What is queued goes first, up to the pending limit, so that offline is the last state
        // published and remains the retained one. It is counted too, because the disconnection
        // waits for the count to reach zero. The 7 is the length of "offline".
        Entregar();
        ++fPendentes;
        mosquitto_publish(fConexao->Cliente(), nullptr, estado.c_str(), 7, "offline", 1, true);
        fConexao->Desconectar([this] { return fPendentes > 0; }, 1s);
    }
}

TEstadoDoMqtt TPublicadorMqtt::Estado() const {
    // The error text and the discard count change under this lock. NaSaude works on the returned
    // copy, so its JSON is built without holding the queue.
    std::lock_guard trava(fTrava);
    return {fCfg.Endereco(), fConectado, fDescartadas, fErro};
}

void TPublicadorMqtt::NaSaude(TObjetoJson& json) const {
    const TEstadoDoMqtt e = Estado();
    TObjetoJson mqtt;
    mqtt.Texto("servidor", e.servidor)
        .Texto("topico", fCfg.Topico(""))
        .Logico("conectado", e.conectado)
        .Inteiro("descartadas", static_cast<int64_t>(e.descartadas));
    if (e.erro.empty())
        mqtt.Nulo("erro");
    else
        mqtt.Texto("erro", e.erro);
    json.Bruto("mqtt", mqtt.Texto());
}

} // namespace zelq
