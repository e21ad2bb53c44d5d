#include "loja/AssinanteDaLoja.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"

#include <mosquitto.h>

#include <random>

namespace zelq {

namespace {

using namespace std::chrono_literals;

constexpr auto IntervaloDaVigia = 500ms;

// Dois painéis da mesma loja (na mesma máquina, até) não se derrubam: o broker
// fecha a conexão mais velha de um identificador repetido.
std::string Identificador() {
    std::random_device aleatorio;
    return "zelq-loja-" + NivelDeTopico(NomeDaMaquina()).substr(0, 40) + "-" +
           IntToStr(static_cast<int64_t>(aleatorio() % 1000000));
}

} // namespace

std::string TAssinanteDaLoja::Filtro(const TCfgMqtt& cfg) {
    return cfg.prefixo + "/" + cfg.loja + "/+/#";
}

TAssinanteDaLoja::TAssinanteDaLoja(const TCfgMqtt& cfg, const std::string& senha, TLoja& loja,
                                   TDiario diario)
    : fCfg(cfg), fLoja(loja), fDiario(std::move(diario)) {
    TConexaoMqtt::TAvisos avisos;
    avisos.aoFalhar = [this](const std::string& erro) {
        fDiario("MQTT " + fCfg.Endereco() + ": " + erro);
        fLoja.DefinirBroker({fCfg.Endereco(), false, erro});
    };
    avisos.aoReceber = [this](const mosquitto_message& m) {
        if (!m.topic || m.payloadlen < 0)
            return;
        fLoja.Receber(m.topic,
                      std::string_view(static_cast<const char*>(m.payload),
                                       static_cast<size_t>(m.payloadlen)),
                      m.retain, std::chrono::system_clock::now());
    };
    fConexao = std::make_unique<TConexaoMqtt>(fCfg, Identificador(), senha, std::nullopt,
                                              std::move(avisos), "zelq-loja");
    fLoja.DefinirBroker({fCfg.Endereco(), false, ""});
}

TAssinanteDaLoja::~TAssinanteDaLoja() {
    Parar();
}

void TAssinanteDaLoja::Comecar() {
    fThread = std::thread([this] { Laco(); });
}

void TAssinanteDaLoja::Parar() {
    fParar = true;
    if (fThread.joinable())
        fThread.join();
}

void TAssinanteDaLoja::Laco() {
    auto vigia = std::chrono::steady_clock::now();
    while (!fParar) {
        if (fConexao->Passo(100ms) == TConexaoMqtt::TPasso::Conectou) {
            // Sessão limpa: a assinatura é feita a cada conexão, e o broker manda
            // de novo o que guarda (a última leitura, a saúde e o estado de cada caixa).
            const std::string filtro = Filtro(fCfg);
            mosquitto_subscribe(fConexao->Cliente(), nullptr, filtro.c_str(), 1);
            fDiario("MQTT: conectado a " + fCfg.Endereco() + ", assinando " + filtro);
            fLoja.DefinirBroker({fCfg.Endereco(), true, ""});
        }
        if (!fConexao->Conectada())
            std::this_thread::sleep_for(100ms);
        const auto agora = std::chrono::steady_clock::now();
        if (agora - vigia >= IntervaloDaVigia) {
            vigia = agora;
            fLoja.Vigiar(std::chrono::system_clock::now());
        }
    }
    fConexao->Desconectar([] { return false; }, 0ms);
}

} // namespace zelq
