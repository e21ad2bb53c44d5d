// Os dois jeitos de guardar o tráfego de uma porta no formato "zelq-trafego 1":
// num arquivo, linha a linha (o zelq-ler --trafego), ou nas últimas N linhas em
// memória, para quem as pede de outra thread (o GET /trafego do servidor).
#pragma once

#include "platform/FormatoDeTrafego.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace zelq {

// Grava cada pedaço assim que chega, com flush: uma captura sobrevive a Ctrl+C.
class TGravadorDeTrafego : public IOuvinteDeTrafego {
public:
    // destino não é possuído; o cabeçalho sai já, e o tempo conta daqui.
    TGravadorDeTrafego(std::FILE* destino, const TFatosDaCaptura& fatos);
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;

private:
    std::FILE* fDestino;
    std::chrono::steady_clock::time_point fInicio;
};

// As últimas linhas (um anel), protegidas por uma trava: a porta escreve na thread
// dela, e qualquer outra lê.
class TAnelDeTrafego : public IOuvinteDeTrafego {
public:
    explicit TAnelDeTrafego(size_t maximoDeLinhas);
    // Os fatos do cabeçalho; o tempo das linhas conta daqui. Esvazia o anel.
    void Comecar(const TFatosDaCaptura& fatos);
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;
    // O cabeçalho e as linhas guardadas: um arquivo "zelq-trafego 1" inteiro.
    std::string Texto() const;

private:
    const size_t fMaximo;
    mutable std::mutex fTrava;
    TFatosDaCaptura fFatos;
    std::chrono::steady_clock::time_point fInicio = std::chrono::steady_clock::now();
    std::deque<std::string> fLinhas;
};

} // namespace zelq
