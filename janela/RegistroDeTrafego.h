// O registro da janela "Tráfego", fora o desenho: um relógio e um cabeçalho do
// começo do registro (a primeira porta acompanhada ou o último "Limpar"), a pausa
// que conta o que deixou de fora e o arquivo de "Salvar…". Cada operação devolve
// as linhas a acrescentar à vista (terminadas em '\n'), ou vazio.
#pragma once

#include "platform/FormatoDeTrafego.h"

#include <chrono>
#include <optional>
#include <string>

namespace zelq {

class TRegistroDeTrafego {
public:
    // Na primeira vez, o começo do registro; depois, uma porta ou linha diferente
    // vira uma linha de evento (o cabeçalho continua o do começo).
    std::string Comecar(const TFatosDaCaptura& fatos);
    // Um registro novo, com relógio e cabeçalho a partir de agora.
    void Limpar();
    // As linhas de um pedaço; pausado, nada (e as linhas entram na conta).
    std::string Linhas(const TPedacoDeTrafego& pedaco);
    // Ao continuar depois de deixar linhas de fora, a linha que diz quantas.
    std::string Pausar(bool pausado);
    bool Pausado() const { return fPausado; }
    // O conteúdo de "Salvar…": o cabeçalho e as linhas mostradas (sem o último '\n').
    std::string Arquivo(const std::string& mostrado) const;
    // Grava esse conteúdo no caminho (criado ou esvaziado); o texto do erro, para
    // a caixa da janela, quando não consegue.
    std::optional<std::string> SalvarEm(const std::string& caminho,
                                        const std::string& mostrado) const;

private:
    std::string Evento(const std::string& texto);

    TFatosDaCaptura fFatos; // os do cabeçalho: do começo do registro
    TFatosDaCaptura fAtual; // os da porta acompanhada agora
    bool fComecado = false;
    bool fPausado = false;
    std::chrono::steady_clock::time_point fInicio = std::chrono::steady_clock::now();
    // Linhas que a pausa deixou de fora.
    int fOmitidas = 0;
};

} // namespace zelq
