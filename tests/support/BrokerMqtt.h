// Um mosquitto de verdade para os testes, numa porta livre do loopback, com a
// configuração e os usuários do teste; e um assinante (mosquitto_sub) que guarda
// o que chega.
#pragma once

#include "tests/support/Ambiente.h"
#include "tests/support/ProcessoFilho.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zelq::teste {

class TBrokerMqtt {
public:
    // Sem usuários, aceita anônimos; com eles, só quem tem usuário e senha. Com
    // tls, escuta só TLS, com um certificado para 127.0.0.1 assinado por uma CA
    // criada agora (o openssl do sistema).
    explicit TBrokerMqtt(std::vector<std::pair<std::string, std::string>> usuarios = {},
                         bool tls = false);
    ~TBrokerMqtt();
    TBrokerMqtt(const TBrokerMqtt&) = delete;
    TBrokerMqtt& operator=(const TBrokerMqtt&) = delete;

    uint16_t Porta() const { return fPorta; }
    std::string Url() const {
        return (fTls ? "mqtts://127.0.0.1:" : "mqtt://127.0.0.1:") + std::to_string(fPorta);
    }
    // Com tls: a CA que assina o broker, e outra que nunca o assinou.
    std::string Ca() const { return fPasta.Caminho() + "/ca.crt"; }
    std::string OutraCa() const { return fPasta.Caminho() + "/outra-ca.crt"; }
    // Sobe (de novo, na mesma porta) e espera aceitar conexões.
    void Iniciar();
    void Parar();

private:
    TPastaTemporaria fPasta;
    uint16_t fPorta = 0;
    bool fTls = false;
    TProcessoFilho fProcesso;
};

struct TMensagemMqtt {
    bool retida = false;
    std::string topico, corpo;
};

class TAssinante {
public:
    TAssinante(uint16_t porta, const std::string& topico = "#");
    ~TAssinante();
    TAssinante(const TAssinante&) = delete;
    TAssinante& operator=(const TAssinante&) = delete;

    // Tudo o que chegou até agora, em ordem.
    const std::vector<TMensagemMqtt>& Mensagens();
    // As do tópico.
    std::vector<TMensagemMqtt> Do(const std::string& topico);
    // Espera (processando eventos) uma mensagem que satisfaça a condição;
    // devolve a primeira delas.
    bool Esperar(const std::function<bool(const TMensagemMqtt&)>& condicao, int prazoMs,
                 TMensagemMqtt* achada = nullptr);

private:
    TProcessoFilho fProcesso;
    std::string fResto;
    std::vector<TMensagemMqtt> fMensagens;
};

} // namespace zelq::teste
