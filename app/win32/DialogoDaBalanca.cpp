#include "app/win32/DialogoDaBalanca.h"

#include "app/win32/Controles.h"
#include "app/win32/Identificadores.h"
#include "janela/RegrasDoDialogo.h"
#include "platform/win32/Largo.h"

#include <utility>

namespace zelq {

namespace {

// A janela do diálogo e o que o operador escolheu nela.
struct TDialogo {
    HWND janela = nullptr;
    bool fim = false;
    bool confirmado = false;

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
    if (msg == WM_CLOSE) {
        fim = true;
        return 0;
    }
    return ::DefWindowProcW(janela, msg, w, l);
}

HWND Lista(HWND pai, int x, int y, int largura, int id) {
    return CriarControle(pai, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y,
                         largura, 200, id);
}

// Alinhado à direita, termina onde termina a legenda do Qt; começa logo dentro
// do grupo, para caber numa fonte mais larga que a Tahoma.
void Rotulo(HWND pai, int direita, int y, const char* texto) {
    CriarControle(pai, L"STATIC", texto, SS_RIGHT | SS_NOPREFIX, 10, y, direita - 10, 13, 0);
}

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

    TDialogo d;
    TJanela janela{CriarJanela(ZELQ_CLASSE_DIALOGO, "Configuração da balança",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 290, 273, dono,
                               &d)};
    const HWND j = janela.h;
    CriarControle(j, L"BUTTON", " Modelo da balança ", BS_GROUPBOX, 8, 8, 273, 49, 0);
    CriarControle(j, L"BUTTON", " Comunicação serial ", BS_GROUPBOX, 8, 63, 273, 161, 0);
    const std::pair<int, const char*> rotulos[] = {{90, "Porta"},
                                                   {117, "Bits por segundo"},
                                                   {141, "Bits de dados"},
                                                   {165, "Paridade"},
                                                   {189, "Bits de parada"}};
    for (auto [y, texto] : rotulos)
        Rotulo(j, 106, y, texto);
    // Na ordem do Tab, a mesma de TListasDoDialogo::Todas.
    const HWND controles[] = {
        Lista(j, 24, 25, 233, ids::Modelo),     Lista(j, 112, 87, 145, ids::Porta),
        Lista(j, 112, 114, 145, ids::Bps),      Lista(j, 112, 138, 145, ids::Bits),
        Lista(j, 112, 162, 145, ids::Paridade), Lista(j, 112, 186, 145, ids::Stop),
    };
    CriarControle(j, L"BUTTON", "O&k", WS_TABSTOP | BS_DEFPUSHBUTTON, 120, 240, 75, 25, ids::Ok);
    CriarControle(j, L"BUTTON", "Cancela&r", WS_TABSTOP | BS_PUSHBUTTON, 200, 240, 75, 25,
                  ids::Cancelar);
    for (size_t i = 0; i < listas.size(); ++i)
        Preencher(controles[i], *listas[i]);

    CentrarNoDono(j, dono);
    LacoModal(j, dono, d.fim);
    if (!d.confirmado)
        return;
    for (size_t i = 0; i < listas.size(); ++i)
        listas[i]->escolhido = static_cast<int>(::SendMessageW(controles[i], CB_GETCURSEL, 0, 0));
    regras.Gravar();
}

} // namespace zelq
