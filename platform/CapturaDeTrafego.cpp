/*
 * Records traffic as text in two ways: straight to a file as each piece arrives, or in memory,
 * keeping the latest lines. Both put a header first and time each piece from the start of the
 * capture. In memory, writers take turns under fEscrita, copy the current snapshot, extend it and
 * publish the copy. Texto reads a published snapshot without that lock, and Comecar swaps in an
 * empty one and restarts the clock.
 */
#include "platform/CapturaDeTrafego.h"

namespace zelq {

// The destination must outlive the recorder. A failure to write the header leaves the constructor
// as an exception, unlike later failures.
TGravadorDeTrafego::TGravadorDeTrafego(TArquivoTexto& destino, const TFatosDaCaptura& fatos)
    : fDestino(destino), fInicio(std::chrono::steady_clock::now()) {
    fDestino.Escrever(CabecalhoDeTrafego(fatos));
}

void TGravadorDeTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        fDestino.Escrever(LinhasDeTrafego(pedaco.quando - fInicio, pedaco));
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

TAnelDeTrafego::TAnelDeTrafego(size_t maximoDeLinhas)
    : fMaximo(maximoDeLinhas), fFoto(std::make_shared<const TFoto>(
                                   TFoto{std::make_shared<const TFatosDaCaptura>(), {}, 0, 0})) {}

void TAnelDeTrafego::Comecar(const TFatosDaCaptura& fatos) {
    std::lock_guard escrita(fEscrita);
    auto nova = std::make_shared<TFoto>();
    nova->fatos = std::make_shared<const TFatosDaCaptura>(fatos);
    fInicio = std::chrono::steady_clock::now();
    fFoto.Publicar(std::move(nova));
}

void TAnelDeTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        std::lock_guard escrita(fEscrita);
        const std::string texto = LinhasDeTrafego(pedaco.quando - fInicio, pedaco);
        // Copies the list of block pointers, not the lines, so blocks remain shared with earlier
        // snapshots.
        auto nova = std::make_shared<TFoto>(*fFoto.DoEscritor());
        size_t inicio = 0;
        while (inicio < texto.size()) {
            if (nova->blocos.empty() || nova->noUltimo == LinhasPorBloco) {
                nova->blocos.push_back(std::make_shared<TBloco>());
                nova->noUltimo = 0;
            }
            // Uma vaga que nenhuma foto publicada conta ainda: ninguém a lê.
            const size_t fim = texto.find('\n', inicio);
            // Each line, the last included, must end in a newline, because 'fim' is used as a
            // position.
            nova->blocos.back()->linhas[nova->noUltimo++].assign(texto, inicio, fim - inicio + 1);
            ++nova->linhas;
            inicio = fim + 1;
        }
        // Um bloco inteiro além do máximo sai; o que sobra a mais, Texto pula.
        size_t sairam = 0;
        // With blocks of 100 and a maximum of 250, reaching 350 lines drops one block and leaves
        // 250. The last block always stays.
        while (sairam + 1 < nova->blocos.size() && nova->linhas - LinhasPorBloco >= fMaximo) {
            nova->linhas -= LinhasPorBloco;
            ++sairam;
        }
        nova->blocos.erase(nova->blocos.begin(),
                           nova->blocos.begin() + static_cast<std::ptrdiff_t>(sairam));
        fFoto.Publicar(std::move(nova));
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

std::string TAnelDeTrafego::Texto() const {
    const std::shared_ptr<const TFoto> foto = fFoto.Ler();
    std::string texto = CabecalhoDeTrafego(*foto->fatos);
    // Whole blocks leave late, so there may be a surplus: 300 lines with a maximum of 250 skip the
    // oldest 50.
    size_t pular = foto->linhas > fMaximo ? foto->linhas - fMaximo : 0;
    for (size_t b = 0; b < foto->blocos.size(); ++b) {
        // In the last block only the slots counted by this snapshot are read; a writer may be
        // filling the ones after them.
        const size_t vagas = b + 1 == foto->blocos.size() ? foto->noUltimo : LinhasPorBloco;
        const TBloco& bloco = *foto->blocos[b];
        for (size_t i = 0; i < vagas; ++i) {
            if (pular) {
                --pular;
                continue;
            }
            texto += bloco.linhas[i];
        }
    }
    return texto;
}

} // namespace zelq
