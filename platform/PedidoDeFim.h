// O pedido de terminar um serviço que roda em primeiro plano: SIGINT, SIGTERM e
// SIGHUP no POSIX; Ctrl+C, Ctrl+Break e fechar o console no Windows. Criado no
// começo do main, antes de qualquer thread (no POSIX as threads herdam os sinais
// bloqueados, e o fim é sempre o caminho limpo do main).
#pragma once

namespace zelq {

class TPedidoDeFim {
public:
    TPedidoDeFim();
    // Avisa quem pediu (o console do Windows espera o fim limpo antes de fechar).
    ~TPedidoDeFim();
    TPedidoDeFim(const TPedidoDeFim&) = delete;
    TPedidoDeFim& operator=(const TPedidoDeFim&) = delete;

    // Bloqueia até o pedido chegar.
    void Esperar();
    // O pedido vindo de dentro do processo (o gerenciador de serviços do Windows
    // manda parar por uma chamada, não por um sinal). De qualquer thread.
    void Pedir();
};

} // namespace zelq
