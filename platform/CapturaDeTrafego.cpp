#include "platform/CapturaDeTrafego.h"

namespace zelq {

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
    : fMaximo(maximoDeLinhas), fFoto(std::make_shared<const TFoto>()) {}

std::shared_ptr<const TAnelDeTrafego::TFoto> TAnelDeTrafego::FotoAtual() const {
    std::lock_guard trava(fTrava);
    return fFoto;
}

void TAnelDeTrafego::Trocar(std::shared_ptr<const TFoto> nova) {
    {
        std::lock_guard trava(fTrava);
        fFoto.swap(nova);
    }
    // A foto anterior (e os blocos que só ela tinha) sai aqui, fora da trava.
}

void TAnelDeTrafego::Comecar(const TFatosDaCaptura& fatos) {
    std::lock_guard escrita(fEscrita);
    auto nova = std::make_shared<TFoto>();
    nova->fatos = fatos;
    fInicio = std::chrono::steady_clock::now();
    Trocar(std::move(nova));
}

void TAnelDeTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        std::lock_guard escrita(fEscrita);
        const std::string texto = LinhasDeTrafego(pedaco.quando - fInicio, pedaco);
        auto nova = std::make_shared<TFoto>(*FotoAtual());
        size_t inicio = 0;
        while (inicio < texto.size()) {
            if (nova->blocos.empty() || nova->blocos.back()->size() >= LinhasPorBloco)
                nova->blocos.push_back(std::make_shared<const TBloco>());
            // O último bloco ainda é desta foto só depois de copiado.
            auto ultimo = std::make_shared<TBloco>(*nova->blocos.back());
            ultimo->reserve(LinhasPorBloco);
            while (inicio < texto.size() && ultimo->size() < LinhasPorBloco) {
                const size_t fim = texto.find('\n', inicio);
                ultimo->emplace_back(texto, inicio, fim - inicio + 1);
                ++nova->linhas;
                inicio = fim + 1;
            }
            nova->blocos.back() = std::move(ultimo);
        }
        // Um bloco inteiro além do máximo sai; o que sobra a mais, Texto pula.
        while (!nova->blocos.empty() && nova->linhas - nova->blocos.front()->size() >= fMaximo) {
            nova->linhas -= nova->blocos.front()->size();
            nova->blocos.pop_front();
        }
        Trocar(std::move(nova));
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

std::string TAnelDeTrafego::Texto() const {
    const std::shared_ptr<const TFoto> foto = FotoAtual();
    std::string texto = CabecalhoDeTrafego(foto->fatos);
    size_t pular = foto->linhas > fMaximo ? foto->linhas - fMaximo : 0;
    for (const auto& bloco : foto->blocos)
        for (const std::string& linha : *bloco) {
            if (pular) {
                --pular;
                continue;
            }
            texto += linha;
        }
    return texto;
}

} // namespace zelq
