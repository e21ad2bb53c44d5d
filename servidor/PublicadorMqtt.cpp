#include "servidor/PublicadorMqtt.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "protocol/LeituraJson.h"
#include "servidor/Diario.h"
#include "servidor/Rotas.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace zelq {

namespace {

using namespace std::chrono_literals;

// Publicadas e ainda sem confirmação do broker: além disso a fila espera (o
// libmosquitto guardaria sem limite).
constexpr int PendentesNoMaximo = 20;
// A espera entre tentativas dobra de 1 s até 1 min.
constexpr auto PrimeiraEspera = 1s;
constexpr auto EsperaMaxima = 60s;
// Quanto uma conexão pode levar até o broker responder ao CONNECT.
constexpr auto PrazoDaConexao = 10s;
constexpr int KeepaliveS = 30;

void IniciarBiblioteca() {
    static const int iniciada = mosquitto_lib_init();
    (void)iniciada;
}

std::string TextoDoErro(int rc) {
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        if (errno == ECONNREFUSED)
            return "o broker recusou a conexão (fora do ar, ou outra porta?)";
        if (errno == ETIMEDOUT || errno == EHOSTUNREACH || errno == ENETUNREACH)
            return "o broker não se alcança pela rede (" + TextoDoSistema(errno) + ")";
        return TextoDoSistema(errno);
    case MOSQ_ERR_CONN_LOST:
        return "a conexão com o broker caiu";
    case MOSQ_ERR_CONN_REFUSED:
        return "o broker recusou a conexão";
    case MOSQ_ERR_EAI:
        return "o nome do broker não se resolve";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return "o TLS com o broker falhou (o certificado dele confere com a CA?)";
    case MOSQ_ERR_NO_CONN:
        return "sem conexão com o broker";
    default:
        return std::string("erro do libmosquitto: ") + mosquitto_strerror(rc);
    }
}

std::string TextoDaRecusa(int rc) {
    switch (rc) {
    case 4:
        return "o broker recusou o usuário ou a senha";
    case 5:
        return "o broker não autoriza este cliente (confira USUARIO e SENHA_ARQUIVO)";
    case 2:
        return "o broker recusou o identificador do cliente";
    case 3:
        return "o broker está indisponível";
    default:
        return "o broker recusou a conexão (código " + IntToStr(rc) + ")";
    }
}

} // namespace

TPublicadorMqtt::TPublicadorMqtt(TCfgMqtt cfg, std::string senha, TInstantaneo& instantaneo)
    : fCfg(std::move(cfg)), fSenha(std::move(senha)), fInstantaneo(instantaneo) {
    IniciarBiblioteca();
    const std::string id = NivelDeTopico(fCfg.prefixo + "-" + fCfg.loja + "-" + fCfg.caixa);
    fMosq.reset(mosquitto_new(id.c_str(), true, this));
    if (!fMosq)
        throw std::runtime_error("MQTT: o cliente do libmosquitto não se criou.");
    const std::string estado = fCfg.Topico("estado");
    mosquitto_will_set(fMosq.get(), estado.c_str(), 7, "offline", 1, true);
    if (!fCfg.usuario.empty())
        mosquitto_username_pw_set(fMosq.get(), fCfg.usuario.c_str(),
                                  fSenha.empty() ? nullptr : fSenha.c_str());
    if (fCfg.tls) {
#ifdef ZELQ_MQTT_SEM_TLS
        throw std::runtime_error(
            "MQTT: " + fCfg.Endereco() +
            ": o zelq-servidor do Windows ainda não fala TLS (mqtts://). Use mqtt:// para o "
            "broker da loja (na rede dela) e o TLS na ponte dele com o broker central.");
#endif
        const int rc = fCfg.ca.empty() ? mosquitto_tls_set(fMosq.get(), nullptr, "/etc/ssl/certs",
                                                           nullptr, nullptr, nullptr)
                                       : mosquitto_tls_set(fMosq.get(), fCfg.ca.c_str(), nullptr,
                                                           nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            throw std::runtime_error("MQTT: a CA \"" + fCfg.ca +
                                     "\" não serve para o TLS: " + TextoDoErro(rc) + ".");
        }
    }
    mosquitto_connect_callback_set(fMosq.get(), &TPublicadorMqtt::AoConectar);
    mosquitto_disconnect_callback_set(fMosq.get(), &TPublicadorMqtt::AoDesconectar);
    mosquitto_publish_callback_set(fMosq.get(), &TPublicadorMqtt::AoPublicar);
}

void TPublicadorMqtt::TDestruirCliente::operator()(mosquitto* m) const {
    mosquitto_destroy(m);
}

TPublicadorMqtt::~TPublicadorMqtt() {
    Parar();
}

void TPublicadorMqtt::Comecar() {
    fThread = std::thread([this] { Laco(); });
}

void TPublicadorMqtt::Parar() {
    fParar = true;
    if (fThread.joinable())
        fThread.join();
}

void TPublicadorMqtt::AoConectar(mosquitto*, void* eu, int rc) {
    auto* p = static_cast<TPublicadorMqtt*>(eu);
    if (rc != 0) {
        p->fRecusada = true;
        p->Falhou(TextoDaRecusa(rc));
        return;
    }
    p->fPendentes = 0;
    p->fConectado = true;
    p->fAcabouDeConectar = true;
}

void TPublicadorMqtt::AoDesconectar(mosquitto*, void* eu, int) {
    static_cast<TPublicadorMqtt*>(eu)->fConectado = false;
}

void TPublicadorMqtt::AoPublicar(mosquitto*, void* eu, int) {
    auto* p = static_cast<TPublicadorMqtt*>(eu);
    if (p->fPendentes > 0)
        --p->fPendentes;
}

void TPublicadorMqtt::Falhou(const std::string& erro) {
    {
        std::lock_guard trava(fTrava);
        if (erro == fErro)
            return;
        fErro = erro;
    }
    Registrar("MQTT " + fCfg.Endereco() + ": " + erro, TGravidade::Aviso);
}

std::string TPublicadorMqtt::CorpoDaLeitura(const TLeitura& l) const {
    std::string corpo = LeituraServidaEmJson(l, TRelogioMonotonico::now());
    AcrescentarExecucao(corpo, fInstantaneo.Execucao());
    return corpo;
}

std::string TPublicadorMqtt::CorpoDaSaude() const {
    std::string corpo = SaudeEmJson(fInstantaneo.Saude(), TRelogioMonotonico::now());
    AcrescentarExecucao(corpo, fInstantaneo.Execucao());
    return corpo;
}

void TPublicadorMqtt::Enfileirar(TMensagem m) {
    std::lock_guard trava(fTrava);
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
        cursor = std::max(cursor, l->numero);
    }
    primeiro.push_back({fCfg.Topico("saude"), CorpoDaSaude(), true, TTipo::Estado});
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
        ++fPendentes;
        const int rc =
            mosquitto_publish(fMosq.get(), nullptr, m.topico.c_str(),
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

void TPublicadorMqtt::Laco() {
    enum class TConexao { Desligada, Conectando, Conectada } conexao = TConexao::Desligada;
    auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(PrimeiraEspera);
    auto proxima = TRelogioMonotonico::now();
    auto inicio = proxima;
    bool primeira = true;
    bool jaConectou = false;
    uint64_t cursor = 0;
    auto ultimaLeitura = TRelogioMonotonico::time_point{};
    bool portaAberta = false;
    const auto caiu = [&](const std::string& erro) {
        fConectado = false;
        conexao = TConexao::Desligada;
        Falhou(erro);
        proxima = TRelogioMonotonico::now() + espera;
        espera = std::min(espera * 2,
                          std::chrono::duration_cast<std::chrono::milliseconds>(EsperaMaxima));
    };
    while (!fParar) {
        auto agora = TRelogioMonotonico::now();
        if (conexao == TConexao::Desligada && agora >= proxima) {
            const int rc = primeira ? mosquitto_connect_async(fMosq.get(), fCfg.host.c_str(),
                                                              fCfg.porta, KeepaliveS)
                                    : mosquitto_reconnect_async(fMosq.get());
            primeira = false;
            if (rc == MOSQ_ERR_SUCCESS) {
                conexao = TConexao::Conectando;
                inicio = agora;
            } else {
                caiu(TextoDoErro(rc));
            }
        }
        if (conexao != TConexao::Desligada) {
            const int rc = mosquitto_loop(fMosq.get(), 1, 1);
            if (rc != MOSQ_ERR_SUCCESS) {
                // Depois de uma recusa (usuário, senha) o broker fecha: o motivo
                // é o da recusa, já dito.
                std::string erro = TextoDoErro(rc);
                if (fRecusada.exchange(false)) {
                    std::lock_guard trava(fTrava);
                    erro = fErro;
                }
                caiu(erro);
            } else if (conexao == TConexao::Conectando && fConectado) {
                conexao = TConexao::Conectada;
                espera = std::chrono::duration_cast<std::chrono::milliseconds>(PrimeiraEspera);
            } else if (conexao == TConexao::Conectando && agora - inicio > PrazoDaConexao) {
                mosquitto_disconnect(fMosq.get());
                caiu("o broker não respondeu em 10 s");
            }
        }
        if (fAcabouDeConectar.exchange(false)) {
            bool avisar = !jaConectou;
            jaConectou = true;
            {
                // Conectar de novo depois de um problema também é dito (uma vez).
                std::lock_guard trava(fTrava);
                avisar = avisar || !fErro.empty();
                fErro.clear();
            }
            if (avisar)
                Registrar("MQTT: conectado a " + fCfg.Endereco() + ", publicando em " +
                          fCfg.Topico("#"));
            PublicarEstadoAtual(cursor);
            ultimaLeitura = agora;
        }
        const auto prazo = agora + (conexao == TConexao::Conectada ? 20ms : 100ms);
        for (const TLeituraCompartilhada& l : fInstantaneo.EsperarMudancas(cursor, prazo)) {
            Enfileirar({fCfg.Topico("leitura"), CorpoDaLeitura(*l), true, TTipo::Estado});
            ultimaLeitura = TRelogioMonotonico::now();
        }
        agora = TRelogioMonotonico::now();
        const bool aberta = fInstantaneo.Saude().aberta;
        const bool batimento = agora - ultimaLeitura >= std::chrono::seconds(fCfg.intervaloS);
        if (conexao == TConexao::Conectada && (batimento || aberta != portaAberta)) {
            // Sem mudança no intervalo (ou a porta abriu ou fechou): a leitura de
            // agora e a saúde de novo, para quem olha saber que o caixa vive.
            if (batimento)
                if (const TLeituraCompartilhada l = fInstantaneo.Ultima())
                    Enfileirar({fCfg.Topico("leitura"), CorpoDaLeitura(*l), true, TTipo::Estado});
            Enfileirar({fCfg.Topico("saude"), CorpoDaSaude(), true, TTipo::Estado});
            ultimaLeitura = agora;
            portaAberta = aberta;
        }
        if (conexao == TConexao::Conectada)
            Entregar();
    }
    // O fim limpo: offline retido, entregue em até 1 s, e a desconexão (sem o
    // testamento, que é para a queda).
    if (conexao == TConexao::Conectada && fConectado) {
        const std::string estado = fCfg.Topico("estado");
        Entregar();
        mosquitto_publish(fMosq.get(), nullptr, estado.c_str(), 7, "offline", 1, true);
        ++fPendentes;
        const auto limite = TRelogioMonotonico::now() + 1s;
        while (fPendentes > 0 && fConectado && TRelogioMonotonico::now() < limite)
            if (mosquitto_loop(fMosq.get(), 10, 1) != MOSQ_ERR_SUCCESS)
                break;
        mosquitto_disconnect(fMosq.get());
        mosquitto_loop(fMosq.get(), 10, 1);
    }
}

TEstadoDoMqtt TPublicadorMqtt::Estado() const {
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
