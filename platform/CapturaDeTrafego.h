// Os dois jeitos de guardar o tráfego de uma porta no formato "zelq-trafego 1":
// num arquivo, linha a linha (o zelq-ler --trafego), ou nas últimas N linhas em
// memória, para quem as pede de outra thread (o GET /trafego do servidor).
#pragma once

#include "platform/ArquivoTexto.h"
#include "platform/FormatoDeTrafego.h"
#include "platform/Publicacao.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zelq {

// Grava cada pedaço assim que chega: uma captura sobrevive a Ctrl+C.
class TGravadorDeTrafego : public IOuvinteDeTrafego {
public:
    // destino não é possuído; o cabeçalho sai já (o erro dele é lançado), e o
    // tempo conta daqui.
    TGravadorDeTrafego(TArquivoTexto& destino, const TFatosDaCaptura& fatos);
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;

private:
    TArquivoTexto& fDestino;
    std::chrono::steady_clock::time_point fInicio;
};

// As últimas linhas: a porta escreve na thread dela, e qualquer outra lê. Quem
// lê pega uma foto e monta o texto com ela; a thread da leitura nunca espera quem
// lê (veja TPublicacao).
class TAnelDeTrafego : public IOuvinteDeTrafego {
public:
    explicit TAnelDeTrafego(size_t maximoDeLinhas);
    // Os fatos do cabeçalho; o tempo das linhas conta daqui. Esvazia o anel.
    void Comecar(const TFatosDaCaptura& fatos);
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;
    // O cabeçalho e as linhas guardadas: um arquivo "zelq-trafego 1" inteiro.
    std::string Texto() const;

private:
    // As linhas em blocos que só crescem: cada vaga é escrita uma vez, antes de a
    // foto que a conta sair, e nunca mais; quem lê só olha as vagas que a foto
    // dele conta. Um bloco inteiro além do máximo sai das fotos novas.
    static constexpr size_t LinhasPorBloco = 64;
    struct TBloco {
        std::array<std::string, LinhasPorBloco> linhas;
    };
    struct TFoto {
        std::shared_ptr<const TFatosDaCaptura> fatos;
        std::vector<std::shared_ptr<TBloco>> blocos;
        size_t noUltimo = 0; // vagas escritas no último bloco
        size_t linhas = 0;   // nos blocos; as mais velhas além do máximo não contam
    };
    const size_t fMaximo;
    // Só quem escreve (a porta, e Comecar antes dela): o começo do tempo.
    std::mutex fEscrita;
    std::chrono::steady_clock::time_point fInicio = std::chrono::steady_clock::now();
    // A porta nunca espera quem pede o texto.
    TPublicacao<TFoto> fFoto;
};

} // namespace zelq
