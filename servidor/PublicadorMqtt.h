// A balança do caixa no broker MQTT da loja: a leitura (retida) quando o peso ou
// o estado muda e a cada INTERVALO sem mudança, a disponibilidade (online, e
// offline pelo testamento), a saúde e cada item vendido. Roda ao lado da leitura:
// um broker fora do ar, lento ou inalcançável nunca atrasa uma leitura nem uma
// resposta HTTP. As mensagens esperam numa fila limitada; cheia, saem as de estado
// mais velhas (a mais nova sempre fica).
#pragma once

#include "mqtt/ConexaoMqtt.h"
#include "platform/Json.h"
#include "servidor/Instantaneo.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zelq {

// O que o /saude mostra do MQTT.
struct TEstadoDoMqtt {
    std::string servidor;
    bool conectado = false;
    uint64_t descartadas = 0;
    std::string erro; // o último problema, até a conexão seguinte
};

class TPublicadorMqtt {
public:
    // A senha vem do arquivo SENHA_ARQUIVO, lida por quem cria; nunca vai ao diário.
    TPublicadorMqtt(TCfgMqtt cfg, std::string senha, TInstantaneo& instantaneo);
    ~TPublicadorMqtt();
    TPublicadorMqtt(const TPublicadorMqtt&) = delete;
    TPublicadorMqtt& operator=(const TPublicadorMqtt&) = delete;

    // Começa a conectar (ao lado; volta na hora).
    void Comecar();
    // Publica offline (retido), espera a entrega um instante e desconecta.
    void Parar();

    // Um item entregue a um pedido de venda. Da thread do HTTP: só enfileira.
    void ItemVendido(const TLeitura& leitura);

    TEstadoDoMqtt Estado() const;
    // O estado como campo "mqtt" do /saude.
    void NaSaude(TObjetoJson& json) const;

    // Quantas mensagens a fila guarda.
    static constexpr size_t TamanhoDaFila = 256;

private:
    enum class TTipo : uint8_t { Estado, Item };
    struct TMensagem {
        std::string topico, corpo;
        bool retida = false;
        TTipo tipo = TTipo::Estado;
    };

    void Laco();
    void Enfileirar(TMensagem m);
    // Online, a descoberta, a leitura e a saúde de agora, na frente da fila; o
    // cursor das mudanças passa a leitura publicada.
    void PublicarEstadoAtual(uint64_t& cursor);
    void Entregar();
    void Falhou(const std::string& erro);
    std::string CorpoDaLeitura(const TLeitura& l) const;
    std::string CorpoDaSaude() const;

    const TCfgMqtt fCfg;
    TInstantaneo& fInstantaneo;
    std::unique_ptr<TConexaoMqtt> fConexao; // só da thread do laço
    std::thread fThread;
    std::atomic<bool> fParar{false};
    std::atomic<bool> fConectado{false};
    std::atomic<int> fPendentes{0}; // publicadas sem confirmação (QoS 1)

    mutable std::mutex fTrava; // a fila e o estado
    std::deque<TMensagem> fFila;
    uint64_t fDescartadas = 0;
    std::string fErro;
};

} // namespace zelq
