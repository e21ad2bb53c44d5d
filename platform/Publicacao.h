// O último valor de quem escreve, para quem lê, sem que quem escreve espere
// alguém: a thread da leitura da balança publica, e as do HTTP (que rodam com
// prioridade menor e podem ficar sem vez no meio de qualquer coisa) só leem.
// Uma trava que as duas dividissem prenderia a leitura atrás de uma thread sem vez.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace zelq {

template <class T> class TPublicacao {
public:
    explicit TPublicacao(std::shared_ptr<const T> inicial)
        : fDoEscritor(inicial), fAtual(std::move(inicial)) {}
    ~TPublicacao() { delete fCaixa.load(); }
    TPublicacao(const TPublicacao&) = delete;
    TPublicacao& operator=(const TPublicacao&) = delete;

    // Quem escreve (uma thread de cada vez): o valor novo. Nunca espera: a caixa
    // troca de mão num passo só, e a que ninguém pegou sai com quem escreve.
    void Publicar(std::shared_ptr<const T> novo) {
        fDoEscritor = novo;
        delete fCaixa.exchange(new std::shared_ptr<const T>(std::move(novo)),
                               std::memory_order_acq_rel);
    }
    // O último que quem escreve publicou, para ele mesmo.
    const std::shared_ptr<const T>& DoEscritor() const { return fDoEscritor; }

    // Quem lê: o mais novo publicado. A trava é só entre quem lê.
    std::shared_ptr<const T> Ler() const {
        std::lock_guard trava(fLeitores);
        if (std::shared_ptr<const T>* novo = fCaixa.exchange(nullptr, std::memory_order_acq_rel)) {
            fAtual = std::move(*novo);
            delete novo;
        }
        return fAtual;
    }

private:
    std::shared_ptr<const T> fDoEscritor;
    mutable std::atomic<std::shared_ptr<const T>*> fCaixa{nullptr};
    mutable std::mutex fLeitores;
    mutable std::shared_ptr<const T> fAtual;
};

} // namespace zelq
