/*
 * Runs the scale settings dialog from loading the lists to saving the choices. TRegrasDoDialogo
 * supplies the lists, the controls are filled from them, and LacoModal keeps the window open until
 * TDialogo sets fim. The chosen indexes go back into the same lists and are saved only if Ok was
 * pressed.
 */
#include "app/win32/DialogoDaBalanca.h"

#include "app/win32/Controles.h"
#include "app/win32/Desenho.h"
#include "app/win32/Identificadores.h"
#include "janela/RegrasDoDialogo.h"
#include "platform/win32/Largo.h"

#include <utility>

namespace zelq {

namespace {

// A janela do diálogo e o que o operador escolheu nela.
struct TDialogo {
    HWND janela = nullptr;
    // LacoModal watches this flag by reference. It says that the dialog is over, while confirmado
    // says whether by Ok.
    bool fim = false;
    bool confirmado = false;

    // ProcedimentoDe calls this at WM_NCCREATE, so janela is set before CreateWindowExW returns
    // and Tratar can already use it.
    void AoCriar(HWND h) { janela = h; }
    static LRESULT SemObjeto(HWND janela, UINT msg, WPARAM w, LPARAM l) {
        return ::DefWindowProcW(janela, msg, w, l);
    }
    LRESULT Tratar(UINT msg, WPARAM w, LPARAM l);
};

LRESULT TDialogo::Tratar(UINT msg, WPARAM w, LPARAM l) {
    // Enter aperta o botão com o foco e, fora de um botão, o Ok, como na janela
    // principal: o IsDialogMessage pergunta qual é o padrão.
    if (msg == DM_GETDEFID)
        return MAKELRESULT(ids::Ok, DC_HASDEFID);
    if (msg == WM_DPICHANGED) {
        AplicarDpi(janela, HIWORD(w), *reinterpret_cast<const RECT*>(l));
        return 0;
    }
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        if (LOWORD(w) == ids::Ok || LOWORD(w) == ids::Cancelar) {
            confirmado = LOWORD(w) == ids::Ok;
            fim = true;
        }
        return 0;
    }
    // Ends the loop without going on to DefWindowProcW, which would destroy the window at once.
    // confirmado stays false, as with Cancelar.
    if (msg == WM_CLOSE) {
        fim = true;
        return 0;
    }
    return ::DefWindowProcW(janela, msg, w, l);
}

int IdDo(TControleDoDialogo controle) {
    switch (controle) {
    case TControleDoDialogo::cmbModelo:
        return ids::Modelo;
    case TControleDoDialogo::cmbPorta:
        return ids::Porta;
    case TControleDoDialogo::cmbBPS:
        return ids::Bps;
    case TControleDoDialogo::cmbBits:
        return ids::Bits;
    case TControleDoDialogo::cmbParidade:
        return ids::Paridade;
    case TControleDoDialogo::cmbStopBit:
        return ids::Stop;
    case TControleDoDialogo::btOk:
        return ids::Ok;
    case TControleDoDialogo::btCancelar:
        return ids::Cancelar;
    default:
        return 0; // os grupos e os rótulos: ninguém os procura
    }
}

// The item order must stay that of lista.itens, because choices travel as indexes. The combo boxes
// are created without a sorting style, so they keep it.
void Preencher(HWND controle, const TListaDoDialogo& lista) {
    ::SendMessageW(controle, CB_RESETCONTENT, 0, 0);
    for (const TItemDaLista& item : lista.itens)
        ::SendMessageW(controle, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(Largo(item.texto).c_str()));
    ::SendMessageW(controle, CB_SETCURSEL, static_cast<WPARAM>(lista.escolhido), 0);
}

// A janela sai com o objeto, também quando um erro atravessa o Abrir.
struct TJanela {
    HWND h;
    ~TJanela() {
        if (h)
            ::DestroyWindow(h);
    }
};

} // namespace

void AbrirDialogoDaBalanca(HWND dono) {
    RegistrarClasse(ZELQ_CLASSE_DIALOGO, ProcedimentoDe<TDialogo>);
    TRegrasDoDialogo regras;
    const auto listas = regras.Carregar().Todas();

    // Declared before janela so that it is destroyed after it: DestroyWindow still sends messages
    // that reach this object through GWLP_USERDATA.
    TDialogo d;
    const TDesenho<TControleDoDialogo>& desenho = DesenhoDoDialogo;
    TJanela janela{CriarJanela(ZELQ_CLASSE_DIALOGO, desenho.titulo,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, desenho.largura,
                               desenho.altura, dono, &d)};
    const HWND j = janela.h;
    const auto feitos = Desenhar(j, desenho, IdDo);
    // Na ordem do Tab, a mesma de TListasDoDialogo::Todas.
    using N = TControleDoDialogo;
    // at() throws if a control was not created, and TJanela then destroys the window on the way
    // out.
    const HWND controles[] = {feitos.at(N::cmbModelo),   feitos.at(N::cmbPorta),
                              feitos.at(N::cmbBPS),      feitos.at(N::cmbBits),
                              feitos.at(N::cmbParidade), feitos.at(N::cmbStopBit)};
    for (size_t i = 0; i < listas.size(); ++i)
        Preencher(controles[i], *listas[i]);

    // Done while the window is still hidden, as LacoModal is what shows it.
    CentrarNoDono(j, dono);
    LacoModal(j, dono, d.fim);
    // A WM_QUIT during the loop also ends here, with nothing saved.
    if (!d.confirmado)
        return;
    // Must come before Gravar and while the window exists. CB_GETCURSEL gives -1 for a list with
    // no selection.
    for (size_t i = 0; i < listas.size(); ++i)
        listas[i]->escolhido = static_cast<int>(::SendMessageW(controles[i], CB_GETCURSEL, 0, 0));
    regras.Gravar();
}

} // namespace zelq
