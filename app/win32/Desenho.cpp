/*
 * Turns one entry of a window design into a Win32 control by choosing the class and styles for its
 * type. CriarControle does the scaling and creation.
 */
#include "app/win32/Desenho.h"

#include "app/win32/Controles.h"

namespace zelq {

namespace {

// A altura da lista aberta: o combo do Windows conta nela as linhas da lista.
constexpr int AlturaDaListaAberta = 200;

} // namespace

HWND DesenharControle(HWND pai, TTipoDeControle tipo, int x, int y, int largura, int altura,
                      const char* legenda, bool noTab, int id) {
    // Added to the styles below except for a group box, which is a frame and never a Tab stop
    // here.
    const DWORD tab = noTab ? WS_TABSTOP : 0;
    switch (tipo) {
    case TTipoDeControle::Rotulo:
        // SS_NOPREFIX shows an ampersand in the caption as it is, instead of underlining the next
        // letter.
        return CriarControle(pai, L"STATIC", legenda, SS_LEFT | SS_NOPREFIX | tab, x, y, largura,
                             altura, id);
    case TTipoDeControle::RotuloADireita:
        return CriarControle(pai, L"STATIC", legenda, SS_RIGHT | SS_NOPREFIX | tab, x, y, largura,
                             altura, id);
    case TTipoDeControle::Lista:
        // The design's altura is ignored, since a combo box takes this height to include its open
        // list. The caption is dropped too.
        return CriarControle(pai, L"COMBOBOX", "", tab | WS_VSCROLL | CBS_DROPDOWNLIST, x, y,
                             largura, AlturaDaListaAberta, id);
    case TTipoDeControle::Botao:
        return CriarControle(pai, L"BUTTON", legenda, tab | BS_PUSHBUTTON, x, y, largura, altura,
                             id);
    case TTipoDeControle::BotaoPadrao:
        return CriarControle(pai, L"BUTTON", legenda, tab | BS_DEFPUSHBUTTON, x, y, largura, altura,
                             id);
    case TTipoDeControle::Visor:
        return CriarControle(pai, L"STATIC", legenda, SS_CENTER | SS_CENTERIMAGE | tab, x, y,
                             largura, altura, id, WS_EX_DLGMODALFRAME);
    case TTipoDeControle::Grupo:
        return CriarControle(pai, L"BUTTON", legenda, BS_GROUPBOX, x, y, largura, altura, id);
    case TTipoDeControle::Painel:
        // Gives null, so Desenhar leaves the panel out of its map.
        break;
    }
    return nullptr;
}

} // namespace zelq
