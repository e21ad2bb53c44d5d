#include "app/win32/DialogoDaBalanca.h"

#include "app/win32/Controles.h"
#include "app/win32/Identificadores.h"
#include "janela/RegrasDoDialogo.h"
#include "platform/win32/Largo.h"

#include <utility>

namespace zelq {

namespace {

struct TDialogo {
    HWND janela = nullptr;
    bool fim = false;
    bool confirmado = false;
};

LRESULT CALLBACK Procedimento(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE)
        ::SetWindowLongPtrW(
            janela, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    auto* d = reinterpret_cast<TDialogo*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (d && msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) {
        // Só os dois botões fecham: Enter e Esc não confirmam nem cancelam sozinhos
        // (nenhum botão é o padrão), como no diálogo do Qt.
        if (LOWORD(w) == ids::Ok || LOWORD(w) == ids::Cancelar) {
            d->confirmado = LOWORD(w) == ids::Ok;
            d->fim = true;
        }
        return 0;
    }
    if (d && msg == WM_CLOSE) {
        d->fim = true;
        return 0;
    }
    return ::DefWindowProcW(janela, msg, w, l);
}

HWND Lista(HWND pai, int x, int y, int id) {
    return CriarControle(pai, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y,
                         145, 200, id);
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
    RegistrarClasse(ZELQ_CLASSE_DIALOGO, Procedimento);
    TRegrasDoDialogo regras;
    TListasDoDialogo listas = regras.Carregar();

    TDialogo d;
    TJanela janela{CriarJanela(ZELQ_CLASSE_DIALOGO, "Configuração da balança",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 290, 273, dono,
                               &d)};
    HWND j = d.janela = janela.h;
    CriarControle(j, L"BUTTON", " Modelo da balança ", BS_GROUPBOX, 8, 8, 273, 49, 0);
    HWND modelo = Lista(j, 24, 25, ids::Modelo);
    ::SetWindowPos(modelo, nullptr, 0, 0, Escalar(233), Escalar(200), SWP_NOMOVE | SWP_NOZORDER);
    CriarControle(j, L"BUTTON", " Comunicação serial ", BS_GROUPBOX, 8, 63, 273, 161, 0);
    Rotulo(j, 106, 90, "Porta");
    HWND porta = Lista(j, 112, 87, ids::Porta);
    Rotulo(j, 106, 117, "Bits por segundo");
    HWND bps = Lista(j, 112, 114, ids::Bps);
    Rotulo(j, 106, 141, "Bits de dados");
    HWND bits = Lista(j, 112, 138, ids::Bits);
    Rotulo(j, 106, 165, "Paridade");
    HWND paridade = Lista(j, 112, 162, ids::Paridade);
    Rotulo(j, 106, 189, "Bits de parada");
    HWND stop = Lista(j, 112, 186, ids::Stop);
    CriarControle(j, L"BUTTON", "O&k", WS_TABSTOP | BS_PUSHBUTTON, 120, 240, 75, 25, ids::Ok);
    CriarControle(j, L"BUTTON", "Cancela&r", WS_TABSTOP | BS_PUSHBUTTON, 200, 240, 75, 25,
                  ids::Cancelar);

    const std::pair<TListaDoDialogo*, HWND> pares[] = {
        {&listas.modelo, modelo}, {&listas.porta, porta},       {&listas.bps, bps},
        {&listas.bits, bits},     {&listas.paridade, paridade}, {&listas.stop, stop}};
    for (auto [lista, controle] : pares)
        Preencher(controle, *lista);

    CentrarNoDono(j, dono);
    LacoModal(j, dono, d.fim);
    if (!d.confirmado)
        return;
    for (auto [lista, controle] : pares)
        lista->escolhido = static_cast<int>(::SendMessageW(controle, CB_GETCURSEL, 0, 0));
    regras.Gravar(listas);
}

} // namespace zelq
