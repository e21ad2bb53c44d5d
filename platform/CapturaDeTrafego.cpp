#include "platform/CapturaDeTrafego.h"

namespace zelq {

TGravadorDeTrafego::TGravadorDeTrafego(std::FILE* destino, const TFatosDaCaptura& fatos)
    : fDestino(destino), fInicio(std::chrono::steady_clock::now()) {
    std::fputs(CabecalhoDeTrafego(fatos).c_str(), fDestino);
    std::fflush(fDestino);
}

void TGravadorDeTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        std::fputs(LinhasDeTrafego(pedaco.quando - fInicio, pedaco).c_str(), fDestino);
        std::fflush(fDestino);
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

TAnelDeTrafego::TAnelDeTrafego(size_t maximoDeLinhas) : fMaximo(maximoDeLinhas) {}

void TAnelDeTrafego::Comecar(const TFatosDaCaptura& fatos) {
    std::lock_guard trava(fTrava);
    fFatos = fatos;
    fInicio = std::chrono::steady_clock::now();
    fLinhas.clear();
}

void TAnelDeTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        std::lock_guard trava(fTrava);
        const std::string texto = LinhasDeTrafego(pedaco.quando - fInicio, pedaco);
        size_t inicio = 0;
        while (inicio < texto.size()) {
            const size_t fim = texto.find('\n', inicio);
            fLinhas.emplace_back(texto, inicio, fim - inicio + 1);
            inicio = fim + 1;
        }
        while (fLinhas.size() > fMaximo)
            fLinhas.pop_front();
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

std::string TAnelDeTrafego::Texto() const {
    std::lock_guard trava(fTrava);
    std::string texto = CabecalhoDeTrafego(fFatos);
    for (const std::string& linha : fLinhas)
        texto += linha;
    return texto;
}

} // namespace zelq
