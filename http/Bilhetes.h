// Bilhetes de uso único: o EventSource do navegador não manda cabeçalhos, então
// quem tem o token pede um bilhete (GET /bilhete) e abre o fluxo com ?bilhete=.
// O token nunca vai à URL; o bilhete vale uma vez e por pouco tempo.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace zelq {

class TBilhetes {
public:
    static constexpr auto Validade = std::chrono::seconds(30);
    // Os mais velhos saem quando há tantos à espera de uso.
    static constexpr size_t Maximo = 256;

    // Um bilhete novo: 128 bits do gerador do sistema, em hexadecimal.
    std::string Emitir();
    // Vale (emitido há menos que a validade e nunca usado)? Usado, não vale mais.
    bool Usar(const std::string& bilhete);

private:
    struct TBilhete {
        std::string texto;
        std::chrono::steady_clock::time_point vence;
    };
    void TirarVencidos(std::chrono::steady_clock::time_point agora);

    std::mutex fTrava;
    std::vector<TBilhete> fValidos; // do mais velho ao mais novo
};

} // namespace zelq
