// O que sai para a linha, em ordem. Num pseudo-terminal os bytes chegariam de uma
// vez; aqui cada um sai quando acabaria de passar por uma linha na velocidade da
// balança. Num dispositivo de verdade a própria linha dá esse tempo (tempo de
// byte zero: tudo sai na hora marcada).
#pragma once

#include "platform/Pausa.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace zelq::sim {

class TSaidaDaLinha {
public:
    using TInstante = TRelogio::time_point;
    using TEscrever = std::function<void(const std::string& bytes)>;

    TSaidaDaLinha(TEscrever escrever, std::chrono::nanoseconds tempoDeByte)
        : fEscrever(std::move(escrever)), fTempoDeByte(tempoDeByte) {}

    std::chrono::nanoseconds TempoDeByte() const { return fTempoDeByte; }
    // A partir de 'quando', depois do que já está na fila; noTempoDaLinha falso
    // manda tudo junto (uma captura já traz o tempo dela).
    void Agendar(TInstante quando, const std::string& bytes, bool noTempoDaLinha = true);
    // Quando a linha fica livre (o último byte da fila passou).
    TInstante Livre() const { return fLivre; }
    // A hora do próximo pedaço, ou vazio com a fila vazia.
    std::optional<TInstante> Proximo() const;
    // Escreve, numa escrita só, o que já devia ter saído até 'agora'.
    void EscreverOsDevidos(TInstante agora = TRelogio::now());

private:
    TEscrever fEscrever;
    std::chrono::nanoseconds fTempoDeByte;
    std::deque<std::pair<TInstante, std::string>> fFila;
    TInstante fLivre{};
};

} // namespace zelq::sim
