// Janela principal "Testador de Balanças ZELQ" no Win32: desenha as regras da
// janela (janela/RegrasDaJanela) e passa os cliques para elas, como a do Qt.
#pragma once

#include "janela/RegrasDaJanela.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

namespace zelq {

class TJanelaDoTrafego;
class TTimer;

class TJanelaPrincipal final : private IVistaPrincipal {
public:
    TJanelaPrincipal();
    ~TJanelaPrincipal() override;
    TJanelaPrincipal(const TJanelaPrincipal&) = delete;
    TJanelaPrincipal& operator=(const TJanelaPrincipal&) = delete;

    HWND Janela() const { return fJanela; }
    // Mostra com a lista de interfaces com o foco.
    void Mostrar(int comoMostrar);
    // Ctrl+T, para o laço de mensagens.
    HACCEL Atalhos() const { return fAtalhos; }

private:
    template <class T> friend LRESULT CALLBACK ProcedimentoDe(HWND, UINT, WPARAM, LPARAM);
    void AoCriar(HWND janela);
    static LRESULT SemObjeto(HWND janela, UINT msg, WPARAM w, LPARAM l);
    LRESULT Tratar(UINT msg, WPARAM w, LPARAM l);
    void CriarControles();
    void Comando(int id);
    void AbrirTrafego();
    void AcompanharPorta();
    // O tamanho da janela com a área dos controles e a barra (também o mínimo).
    SIZE TamanhoInicial() const;
    void PosicionarBarra();
    void CortarBarra();
    TTTOOLINFOW DicaDaBarra();

    std::string InterfaceEscolhida() const override;
    void MostrarPeso(const std::string& texto) override;
    void MostrarBarra(const std::string& texto) override;
    void LigarVisor(bool ligado) override;

    HWND fJanela = nullptr;
    HWND fInterface = nullptr;
    HWND fVisor = nullptr;
    HWND fBarra = nullptr;
    HWND fDica = nullptr;
    HWND fFoco = nullptr; // o controle com o foco quando a janela deixou de ser a ativa
    HACCEL fAtalhos = nullptr;
    std::wstring fTextoDaBarra;
    std::unique_ptr<TTimer> fTm;
    std::unique_ptr<TJanelaDoTrafego> fTrafego;
    TRegrasDaJanela fRegras{*this};
};

} // namespace zelq
