// Uma conexão com o broker MQTT da loja pelo libmosquitto, rodada pela thread de
// quem a usa (nada de threads do libmosquitto): conecta, volta sozinha depois de
// uma queda (espera de 1 s dobrando até 1 min) e diz cada problema uma vez, em
// português. Quem publica e quem assina falam com o broker pelo Cliente().
#pragma once

#include "settings/CfgMqtt.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct mosquitto;
struct mosquitto_message;

namespace zelq {

class TConexaoMqtt {
public:
    struct TTestamento {
        std::string topico, corpo;
    };
    struct TAvisos {
        // Um problema novo (o mesmo não é repetido até a próxima conexão).
        std::function<void(const std::string& erro)> aoFalhar;
        // Da thread do Passo, dentro do libmosquitto.
        std::function<void(const mosquitto_message&)> aoReceber;
        std::function<void()> aoConfirmar; // uma publicação QoS 1 confirmada
    };

    // 'programa' entra na recusa do TLS quando esta compilação não o tem. Uma CA
    // que não serve lança std::runtime_error.
    TConexaoMqtt(const TCfgMqtt& cfg, const std::string& id, const std::string& senha,
                 const std::optional<TTestamento>& testamento, TAvisos avisos,
                 const std::string& programa);
    ~TConexaoMqtt();
    TConexaoMqtt(const TConexaoMqtt&) = delete;
    TConexaoMqtt& operator=(const TConexaoMqtt&) = delete;

    enum class TPasso { Nada, Conectou };
    // Conecta quando é hora e roda a rede até 'espera' (o CONNACK, as confirmações,
    // as mensagens). Conectou: o broker acabou de aceitar a conexão (a primeira, ou
    // a volta depois de uma queda, que sempre foi dita).
    TPasso Passo(std::chrono::milliseconds espera);
    bool Conectada() const { return fEstado == TEstado::Conectada; }
    // O último problema, até a próxima conexão; vazio quando não há.
    const std::string& Erro() const { return fErro; }
    mosquitto* Cliente() const { return fMosq.get(); }
    // Roda a rede até a confirmação das publicações pendentes (contadas por quem
    // publica) ou o prazo, e desconecta sem o testamento.
    void Desconectar(const std::function<bool()>& pendentes, std::chrono::milliseconds prazo);

private:
    enum class TEstado { Desligada, Conectando, Conectada };
    void Caiu(const std::string& erro);
    void Falhou(const std::string& erro);
    static void AoConectar(mosquitto*, void* eu, int rc);
    static void AoPublicar(mosquitto*, void* eu, int mid);
    static void AoReceber(mosquitto*, void* eu, const mosquitto_message* m);

    const TCfgMqtt fCfg;
    TAvisos fAvisos;
    struct TDestruirCliente {
        void operator()(mosquitto* m) const;
    };
    std::unique_ptr<mosquitto, TDestruirCliente> fMosq;
    TEstado fEstado = TEstado::Desligada;
    bool fPrimeira = true;  // ainda não houve connect
    bool fConnack = false;  // o broker aceitou o CONNECT
    bool fRecusada = false; // o broker respondeu ao CONNECT com uma recusa
    std::chrono::milliseconds fEspera;
    std::chrono::steady_clock::time_point fProxima, fInicio;
    std::string fErro;
};

} // namespace zelq
