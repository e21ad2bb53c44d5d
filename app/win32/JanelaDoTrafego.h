// A janela "Tráfego" no Win32: o registro (janela/RegistroDeTrafego) num texto
// só de leitura, com "Pausar", "Limpar" e "Salvar…". Não é modal; some ao fechar
// e volta com o mesmo registro.
#pragma once

#include "janela/RegistroDeTrafego.h"
#include "platform/Trafego.h"

#include <windows.h>

namespace zelq {

class TJanelaDoTrafego final : public IOuvinteDeTrafego {
public:
    // As linhas mais antigas saem quando passa disso.
    static constexpr int MaximoDeLinhas = 5000;

    explicit TJanelaDoTrafego(HWND dono);
    ~TJanelaDoTrafego() override;
    TJanelaDoTrafego(const TJanelaDoTrafego&) = delete;
    TJanelaDoTrafego& operator=(const TJanelaDoTrafego&) = delete;

    void Mostrar();
    bool Visivel() const;
    void Comecar(const TFatosDaCaptura& fatos);
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;
    // Para o laço de leitura: cada pedaço chega pela fila de mensagens da janela.
    IOuvinteDeTrafego* OuvinteDeOutraThread() { return &fDeOutraThread; }

private:
    class TDeOutraThread : public IOuvinteDeTrafego {
    public:
        explicit TDeOutraThread(TJanelaDoTrafego* janela) : fJanela(janela) {}
        void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;

    private:
        TJanelaDoTrafego* fJanela;
    };

    template <class T> friend LRESULT CALLBACK ProcedimentoDe(HWND, UINT, WPARAM, LPARAM);
    void AoCriar(HWND janela);
    static LRESULT SemObjeto(HWND janela, UINT msg, WPARAM w, LPARAM l);
    LRESULT Tratar(UINT msg, WPARAM w, LPARAM l);
    void Acrescentar(const std::string& linhas);
    void Salvar();
    // A fonte do texto no dpi da janela (na criação e a cada troca de monitor).
    void TrocarFonteFixa();
    void Posicionar();

    HWND fJanela = nullptr;
    HWND fTexto = nullptr;
    HWND fPausar = nullptr;
    HWND fLimpar = nullptr;
    HWND fSalvar = nullptr;
    HFONT fFonteFixa = nullptr;
    int fLinhas = 0;
    TRegistroDeTrafego fRegistro;
    TDeOutraThread fDeOutraThread{this};
};

} // namespace zelq
