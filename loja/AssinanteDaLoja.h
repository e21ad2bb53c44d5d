// O zelq-loja no broker: assina <prefixo>/<loja>/+/# numa thread própria, entrega
// cada mensagem à loja e a vigia (atrasos, caixas esquecidos). A conexão volta
// sozinha; a página diz quando ela está fora.
#pragma once

#include "loja/Loja.h"
#include "mqtt/ConexaoMqtt.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zelq {

class TAssinanteDaLoja {
public:
    using TDiario = std::function<void(const std::string&)>;
    // Uma CA que não serve (ou TLS sem suporte) lança std::runtime_error.
    TAssinanteDaLoja(const TCfgMqtt& cfg, const std::string& senha, TLoja& loja, TDiario diario);
    ~TAssinanteDaLoja();
    TAssinanteDaLoja(const TAssinanteDaLoja&) = delete;
    TAssinanteDaLoja& operator=(const TAssinanteDaLoja&) = delete;

    void Comecar();
    void Parar();

    // "<prefixo>/<loja>/+/#": todos os caixas da loja.
    static std::string Filtro(const TCfgMqtt& cfg);

private:
    void Laco();

    const TCfgMqtt fCfg;
    TLoja& fLoja;
    TDiario fDiario;
    std::unique_ptr<TConexaoMqtt> fConexao; // só da thread do laço
    std::atomic<bool> fParar{false};
    std::thread fThread;
};

} // namespace zelq
