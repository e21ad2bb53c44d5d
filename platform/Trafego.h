// O que passa por uma porta serial, pedaço a pedaço: bytes enviados e recebidos
// e os eventos da porta (purga, aberta, fechada, perdida, linha aplicada). A
// porta entrega cada pedaço a um ouvinte; sem ouvinte, nada é montado.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zelq {

enum class TSentido : char {
    Envio = '>',    // do computador para a balança
    Recepcao = '<', // da balança para o computador
    Evento = '=',   // não são bytes: "purga", "aberta /dev/ttyUSB0"...
};

struct TPedacoDeTrafego {
    std::chrono::steady_clock::time_point quando;
    TSentido sentido = TSentido::Evento;
    std::string dados; // os bytes, ou o texto do evento
};

// Quem recebe o tráfego de uma porta, na thread dona dela: a leitura espera
// cada entrega. Não deve lançar (um ouvinte que falha não pode derrubar a
// leitura), nem bloquear: nada de E/S que espera, nem uma trava que outra thread
// segure por mais que uma troca de ponteiro. Também não chama de volta quem
// entrega (a porta, o laço de leitura).
class IOuvinteDeTrafego {
public:
    virtual ~IOuvinteDeTrafego() = default;
    virtual void Trafego(const TPedacoDeTrafego& pedaco) noexcept = 0;
};

} // namespace zelq
