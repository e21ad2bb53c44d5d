/*
 * Keeps one libmosquitto client connected to a broker without starting a thread: the caller
 * invokes Passo repeatedly, and each call advances the state from Desligada through Conectando to
 * Conectada. The library's callbacks run inside those calls and set flags or forward notices;
 * Passo then reads the flags and decides the state. Lost or failed connections go through Caiu,
 * which schedules the next attempt after a growing wait. Nothing here takes a lock, so one thread
 * should drive each object.
 */
#include "mqtt/ConexaoMqtt.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace zelq {

namespace {

using namespace std::chrono_literals;

constexpr auto PrimeiraEspera = std::chrono::milliseconds(1s);
constexpr auto EsperaMaxima = std::chrono::milliseconds(60s);
// Quanto uma conexão pode levar até o broker responder ao CONNECT.
constexpr auto PrazoDaConexao = 10s;
constexpr int KeepaliveS = 30;

// The static starts the library once per process, even if several connections are built at the
// same time.
void IniciarBiblioteca() {
    static const int iniciada = mosquitto_lib_init();
    (void)iniciada;
}

// For MOSQ_ERR_ERRNO the cause is in errno, so this must run right after the failing call, before
// something else overwrites it.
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

// The numbers are the CONNACK return codes of MQTT 3.1.1; code 1, protocol version not accepted,
// falls to the default.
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

// Only prepares the client; with fProxima set to now, the first Passo connects at once.
// libmosquitto keeps this object's address for the callbacks, so the object must not move.
TConexaoMqtt::TConexaoMqtt(const TCfgMqtt& cfg, const std::string& id, const std::string& senha,
                           const std::optional<TTestamento>& testamento, TAvisos avisos,
                           const std::string& programa)
    : fCfg(cfg), fAvisos(std::move(avisos)), fEspera(PrimeiraEspera),
      fProxima(std::chrono::steady_clock::now()), fInicio(fProxima) {
    IniciarBiblioteca();
    // The true asks for a clean session: the broker keeps no subscriptions between connections, so
    // they must be made again after each TPasso::Conectou.
    fMosq.reset(mosquitto_new(id.c_str(), true, this));
    if (!fMosq)
        throw std::runtime_error("MQTT: o cliente do libmosquitto não se criou.");
    // The will travels inside CONNECT, so it has to be set before connecting. It goes with QoS 1
    // and retained.
    if (testamento)
        mosquitto_will_set(fMosq.get(), testamento->topico.c_str(),
                           static_cast<int>(testamento->corpo.size()), testamento->corpo.data(), 1,
                           true);
    if (!fCfg.usuario.empty())
        mosquitto_username_pw_set(fMosq.get(), fCfg.usuario.c_str(),
                                  senha.empty() ? nullptr : senha.c_str());
    if (fCfg.tls) {
#ifdef ZELQ_MQTT_SEM_TLS
        throw std::runtime_error(
            "MQTT: " + fCfg.Endereco() + ": o " + programa +
            " do Windows ainda não fala TLS (mqtts://). Use mqtt:// para o broker da loja (na "
            "rede dela) e o TLS na ponte dele com o broker central.");
#else
        (void)programa;
#endif
        const int rc = fCfg.ca.empty() ? mosquitto_tls_set(fMosq.get(), nullptr, "/etc/ssl/certs",
                                                           nullptr, nullptr, nullptr)
                                       : mosquitto_tls_set(fMosq.get(), fCfg.ca.c_str(), nullptr,
                                                           nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            throw std::runtime_error("MQTT: a CA \"" + fCfg.ca +
                                     "\" não serve para o TLS: " + TextoDoErro(rc) + ".");
    }
    mosquitto_connect_callback_set(fMosq.get(), &TConexaoMqtt::AoConectar);
    mosquitto_disconnect_callback_set(fMosq.get(), [](mosquitto*, void* eu, int) {
        static_cast<TConexaoMqtt*>(eu)->fConnack = false;
    });
    mosquitto_publish_callback_set(fMosq.get(), &TConexaoMqtt::AoPublicar);
    mosquitto_message_callback_set(fMosq.get(), &TConexaoMqtt::AoReceber);
}

void TConexaoMqtt::TDestruirCliente::operator()(mosquitto* m) const {
    mosquitto_destroy(m);
}

TConexaoMqtt::~TConexaoMqtt() = default;

// A refusal is reported here, where its code is known; fRecusada then lets Passo keep that reason
// when the connection closes.
void TConexaoMqtt::AoConectar(mosquitto*, void* eu, int rc) {
    auto* c = static_cast<TConexaoMqtt*>(eu);
    if (rc != 0) {
        c->fRecusada = true;
        c->Falhou(TextoDaRecusa(rc));
        return;
    }
    c->fConnack = true;
}

void TConexaoMqtt::AoPublicar(mosquitto*, void* eu, int) {
    auto* c = static_cast<TConexaoMqtt*>(eu);
    if (c->fAvisos.aoConfirmar)
        c->fAvisos.aoConfirmar();
}

// libmosquitto frees the message when the callback returns, so aoReceber must copy what it wants
// to keep.
void TConexaoMqtt::AoReceber(mosquitto*, void* eu, const mosquitto_message* m) {
    auto* c = static_cast<TConexaoMqtt*>(eu);
    if (m && c->fAvisos.aoReceber)
        c->fAvisos.aoReceber(*m);
}

// Announces an error only when its text differs from the last one, so twenty equal failures in a
// row give one notice. Passo clears fErro on connecting, so the same failure is announced again
// after a good connection.
void TConexaoMqtt::Falhou(const std::string& erro) {
    if (erro == fErro)
        return;
    fErro = erro;
    if (fAvisos.aoFalhar)
        fAvisos.aoFalhar(erro);
}

// Uses the current wait, then doubles it: 1, 2, 4, 8, 16, 32 and then 60 s, since 64 is capped.
void TConexaoMqtt::Caiu(const std::string& erro) {
    fEstado = TEstado::Desligada;
    fConnack = false;
    Falhou(erro);
    fProxima = std::chrono::steady_clock::now() + fEspera;
    fEspera = std::min(fEspera * 2, EsperaMaxima);
}

// Returns Conectou once per connection, otherwise Nada. Until the next attempt is due it returns
// immediately without using espera, so the caller must do its own pausing.
TConexaoMqtt::TPasso TConexaoMqtt::Passo(std::chrono::milliseconds espera) {
    const auto agora = std::chrono::steady_clock::now();
    if (fEstado == TEstado::Desligada) {
        if (agora < fProxima)
            return TPasso::Nada;
        const int rc = fPrimeira ? mosquitto_connect_async(fMosq.get(), fCfg.host.c_str(),
                                                           fCfg.porta, KeepaliveS)
                                 : mosquitto_reconnect_async(fMosq.get());
        fPrimeira = false;
        if (rc != MOSQ_ERR_SUCCESS) {
            Caiu(TextoDoErro(rc));
            return TPasso::Nada;
        }
        fEstado = TEstado::Conectando;
        fInicio = agora;
    }
    const int rc = mosquitto_loop(fMosq.get(), static_cast<int>(espera.count()), 1);
    // The disconnect callback may have cleared fConnack although the loop reported success, so
    // both are tested.
    if (rc != MOSQ_ERR_SUCCESS || (fEstado == TEstado::Conectada && !fConnack)) {
        // Depois de uma recusa (usuário, senha) o broker fecha: o motivo é o da
        // recusa, já dito.
        const bool recusada = fRecusada;
        fRecusada = false;
        Caiu(recusada                 ? fErro
             : rc != MOSQ_ERR_SUCCESS ? TextoDoErro(rc)
                                      : "a conexão com o broker caiu");
        return TPasso::Nada;
    }
    if (fEstado == TEstado::Conectando && fConnack) {
        fEstado = TEstado::Conectada;
        // Reset only after an accepted CONNACK, so a wrong password keeps lengthening the wait.
        fEspera = PrimeiraEspera;
        fErro.clear();
        return TPasso::Conectou;
    }
    if (fEstado == TEstado::Conectando && agora - fInicio > PrazoDaConexao) {
        mosquitto_disconnect(fMosq.get());
        Caiu("o broker não respondeu em 10 s");
    }
    return TPasso::Nada;
}

// Runs the loop for up to prazo so that AoPublicar can confirm what is pending; it gives up early
// if the connection drops.
void TConexaoMqtt::Desconectar(const std::function<bool()>& pendentes,
                               std::chrono::milliseconds prazo) {
    if (fEstado != TEstado::Conectada)
        return;
    const auto limite = std::chrono::steady_clock::now() + prazo;
    while (pendentes() && fConnack && std::chrono::steady_clock::now() < limite)
        if (mosquitto_loop(fMosq.get(), 10, 1) != MOSQ_ERR_SUCCESS)
            break;
    // An orderly DISCONNECT makes the broker discard the will, and the extra loop gives the packet
    // a chance to leave. fProxima is already past, so calling Passo afterwards would connect
    // again.
    mosquitto_disconnect(fMosq.get());
    mosquitto_loop(fMosq.get(), 10, 1);
    fEstado = TEstado::Desligada;
}

} // namespace zelq
