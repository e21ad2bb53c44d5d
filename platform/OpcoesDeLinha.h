// A linha de comando das ferramentas de terminal: o erro de uso e a leitura dos
// valores das opções, iguais em todas.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelq {

// Erro na linha de comando: o programa mostra a mensagem, o uso e sai com 2.
struct TErroDeUso {
    std::string mensagem;
};

// Inteiro de uma opção, não menor que o mínimo; senão TErroDeUso.
int32_t InteiroDaOpcao(const std::string& opcao, const std::string& valor, int32_t minimo);

// O valor da opção args[i], avançando i; sem valor, TErroDeUso.
const std::string& ValorDaOpcao(const std::vector<std::string>& args, size_t& i);

} // namespace zelq
