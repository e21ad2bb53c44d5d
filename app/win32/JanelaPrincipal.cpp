/*
 * Runs the main window around fRegras. Clicks come in through Tratar and go to Comando, which
 * looks up the rule for the button and calls it; the rules act on the screen through the view
 * methods MostrarPeso, MostrarBarra and LigarVisor. The timer fTm drives the periodic tick of the
 * display. Button clicks, ticks and the opening of the traffic window are followed by
 * AcompanharPorta, which keeps the capture up to date with the port. fJanela becomes null when the
 * window is destroyed, and later steps test it before going on.
 */
#include "app/win32/JanelaPrincipal.h"

#include "app/win32/Caixas.h"
#include "app/win32/Controles.h"
#include "app/win32/Desenho.h"
#include "app/win32/Identificadores.h"
#include "app/win32/JanelaDoTrafego.h"
#include "platform/Mensagens.h"
#include "platform/Temporizador.h"
#include "platform/win32/Largo.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace zelq {

namespace {

int IdDo(TControleDaPrincipal controle) {
    switch (controle) {
    case TControleDaPrincipal::Label1:
        return ids::RotuloInterface;
    case TControleDaPrincipal::cmbInterface:
        return ids::Interface;
    case TControleDaPrincipal::btDefinir:
        return ids::Definir;
    case TControleDaPrincipal::btCfg:
        return ids::AbrirCfg;
    case TControleDaPrincipal::btAtivar:
        return ids::Ativar;
    case TControleDaPrincipal::btPeso:
        return ids::ObterPeso;
    case TControleDaPrincipal::Button1:
        return ids::Desativar;
    case TControleDaPrincipal::Panel1:
        return ids::Visor;
    }
    return 0;
}

// Os botões e a regra de cada um.
constexpr std::pair<int, void (TRegrasDaJanela::*)()> BotoesERegras[] = {
    {ids::Definir, &TRegrasDaJanela::Definir},
    {ids::AbrirCfg, &TRegrasDaJanela::AbrirConfiguracao},
    {ids::Ativar, &TRegrasDaJanela::Ativar},
    {ids::ObterPeso, &TRegrasDaJanela::ObterPeso},
    {ids::Desativar, &TRegrasDaJanela::Desativar},
};

} // namespace

// The order counts: TamanhoInicial measures the status bar, so CriarControles has to come before
// it, and the first AtualizarBarra waits until the bar and its tooltip exist.
TJanelaPrincipal::TJanelaPrincipal() : fTm(std::make_unique<TTimer>(nullptr)) {
    RegistrarClasse(ZELQ_CLASSE_PRINCIPAL, ProcedimentoDe<TJanelaPrincipal>);
    const TDesenho<TControleDaPrincipal>& d = DesenhoDaPrincipal;
    fJanela = CriarJanela(ZELQ_CLASSE_PRINCIPAL, d.titulo, WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX,
                          d.largura, d.altura, nullptr, this);
    CriarControles();
    const SIZE tamanho = TamanhoInicial();
    ::SetWindowPos(fJanela, nullptr, 0, 0, tamanho.cx, tamanho.cy, SWP_NOZORDER);
    PosicionarBarra();

    // The id arrives as the low word of WM_COMMAND, so the shortcut and the bar's menu end in the
    // same branch of Comando.
    ACCEL atalho{FCONTROL | FVIRTKEY, 'T', ids::Trafego};
    fAtalhos = ::CreateAcceleratorTableW(&atalho, 1);

    // Stays off until the rules call LigarVisor. While it is on, each tick also checks the port,
    // so a change that no click caused is noticed.
    fTm->SetEnabled(false);
    fTm->SetInterval(static_cast<uint32_t>(IntervaloDoVisorMs));
    fTm->SetOnTimer([this] {
        fRegras.TiqueDoVisor();
        AcompanharPorta();
    });
    fRegras.AtualizarBarra();
    DefinirJanelaPrincipal(fJanela);
}

void TJanelaPrincipal::Mostrar(int comoMostrar) {
    ::ShowWindow(fJanela, comoMostrar);
    fFoco = fInterface;
    ::SetFocus(fInterface);
}

// Members are destroyed in reverse order of declaration, so fRegras, which was given the traffic
// window's listener, goes before fTrafego, which holds that listener. Keep the two in this order
// in the class.
TJanelaPrincipal::~TJanelaPrincipal() {
    // Sem a vista: a janela está sendo destruída.
    fTm->SetEnabled(false);
    fRegras.LiberarSeletor();
    DefinirJanelaPrincipal(nullptr);
    if (fAtalhos)
        ::DestroyAcceleratorTable(fAtalhos);
    // Already null if WM_DESTROY has run, as after a normal close. The window is destroyed here
    // only when the object goes first, for instance when an exception leaves the message loop.
    if (fJanela) {
        ::SetWindowLongPtrW(fJanela, GWLP_USERDATA, 0);
        ::DestroyWindow(fJanela);
    }
}

void TJanelaPrincipal::CriarControles() {
    const auto feitos = Desenhar(fJanela, DesenhoDaPrincipal, IdDo);
    fInterface = feitos.at(TControleDaPrincipal::cmbInterface);
    fVisor = feitos.at(TControleDaPrincipal::Panel1);
    for (const char* item : InterfacesDaPrincipal)
        ::SendMessageW(fInterface, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Largo(item).c_str()));
    ::SendMessageW(fInterface, CB_SETCURSEL, 0, 0);
    fBarra = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, fJanela,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::Barra)),
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(fBarra, WM_SETFONT, reinterpret_cast<WPARAM>(FonteDasJanelas(DpiDe(fJanela))),
                   FALSE);
    int partes[] = {-1};
    ::SendMessageW(fBarra, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(partes));
    // O texto inteiro na dica: a barra corta com "…".
    fDica = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, fJanela,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    TTTOOLINFOW dica = DicaDaBarra();
    ::SendMessageW(fDica, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&dica));
    ::SendMessageW(fDica, TTM_SETMAXTIPWIDTH, 0, Escalar(fJanela, 600));
}

SIZE TJanelaPrincipal::TamanhoInicial() const {
    // A janela cresce a altura da barra; os controles ficam onde estavam.
    RECT barra{};
    // Before the bar exists its rectangle stays zero and adds no height, so the size can be asked
    // for during creation.
    if (fBarra)
        ::GetWindowRect(fBarra, &barra);
    RECT r{0, 0, Escalar(fJanela, DesenhoDaPrincipal.largura),
           Escalar(fJanela, DesenhoDaPrincipal.altura) + (barra.bottom - barra.top)};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrW(fJanela, GWL_STYLE)), FALSE, 0);
    return {r.right - r.left, r.bottom - r.top};
}

// A status bar that receives WM_SIZE docks itself at the bottom of its parent and takes the
// parent's width, whatever the parameters say. The text is then cut again because the room for it
// has changed.
void TJanelaPrincipal::PosicionarBarra() {
    if (!fBarra)
        return; // o WM_SIZE da criação, antes dos controles
    ::SendMessageW(fBarra, WM_SIZE, 0, 0);
    CortarBarra();
}

void TJanelaPrincipal::CortarBarra() {
    // A barra do Windows corta o texto no meio de uma letra, sem "…": cortado aqui,
    // no maior começo que cabe com as reticências.
    RECT r{};
    ::GetClientRect(fBarra, &r);
    const int cabe = r.right - Escalar(fJanela, 16);
    HDC dc = ::GetDC(fBarra);
    HGDIOBJ antes = ::SelectObject(dc, FonteDasJanelas(DpiDe(fJanela)));
    auto largura = [dc](const std::wstring& t) {
        SIZE tamanho{};
        ::GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &tamanho);
        return tamanho.cx;
    };
    // Only this copy is shortened. fTextoDaBarra keeps the whole text, so a wider window shows
    // more of it again and the tooltip can show all of it.
    std::wstring texto = fTextoDaBarra;
    if (largura(texto) > cabe) {
        // Binary search for the longest beginning that fits with the ellipsis. With 10 characters
        // of which 6 fit, meio goes 5 (fits), 8 (no), 6 (fits), 7 (no), and both ends meet at 6.
        // The + 1 rounds meio up: without it, menor 6 and maior 7 would give 6 again and the loop
        // would never end. If not even one character fits, menor stays 0 and only the ellipsis is
        // shown.
        size_t menor = 0, maior = fTextoDaBarra.size();
        while (menor < maior) {
            const size_t meio = (menor + maior + 1) / 2;
            if (largura(fTextoDaBarra.substr(0, meio) + L"\u2026") <= cabe)
                menor = meio;
            else
                maior = meio - 1;
        }
        texto = fTextoDaBarra.substr(0, menor) + L"\u2026";
    }
    ::SelectObject(dc, antes);
    ::ReleaseDC(fBarra, dc);
    ::SendMessageW(fBarra, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(texto.c_str()));
}

void TJanelaPrincipal::AoCriar(HWND janela) {
    fJanela = janela;
}

LRESULT TJanelaPrincipal::SemObjeto(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(janela, msg, w, l);
}

LRESULT TJanelaPrincipal::Tratar(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    // The test on l matters because the list's CBN_SELCHANGE also has code 1; it carries the
    // handle of the control in l, while an accelerator leaves l at zero. Without it, a change of
    // selection would pass for a shortcut.
    case WM_COMMAND:
        // Um clique, o menu da barra, ou Ctrl+T (o acelerador: código 1, sem controle).
        if (HIWORD(w) == BN_CLICKED || (HIWORD(w) == 1 && l == 0)) {
            Comando(LOWORD(w));
            return 0;
        }
        break;
    case WM_SIZE:
        PosicionarBarra();
        break;
    case WM_DPICHANGED:
        // Outro monitor, outro dpi: controles, fonte e barra no dpi novo.
        AplicarDpi(fJanela, HIWORD(w), *reinterpret_cast<const RECT*>(l));
        ::SendMessageW(fDica, TTM_SETMAXTIPWIDTH, 0, Escalar(fJanela, 600));
        PosicionarBarra();
        return 0;
    case WM_ACTIVATE:
        // O foco volta ao controle que o tinha (depois de uma caixa, do diálogo).
        if (LOWORD(w) == WA_INACTIVE) {
            HWND foco = ::GetFocus();
            if (foco && ::IsChild(fJanela, foco))
                fFoco = foco;
        } else if (fFoco && ::IsWindow(fFoco)) {
            ::SetFocus(fFoco);
        }
        return 0;
    case WM_GETMINMAXINFO: {
        // Os controles têm posição fixa: menor que isso, algum botão some.
        const SIZE minimo = TamanhoInicial();
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {minimo.cx, minimo.cy};
        return 0;
    }
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(w) == fBarra) {
            HMENU menu = ::CreatePopupMenu();
            ::AppendMenuW(menu, MF_STRING, ids::Trafego, L"Tr\u00e1fego\u2026\tCtrl+T");
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // Opened from the keyboard, the message brings -1 for both coordinates, which is no
            // place on the screen, so the menu opens at the mouse pointer.
            if (p.x == -1 && p.y == -1)
                ::GetCursorPos(&p);
            ::TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, fJanela, nullptr);
            ::DestroyMenu(menu);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Fechar runs while the window and its controls still exist. DestroyWindow then sends
        // WM_DESTROY before it returns, so fJanela is already null on the next line.
        ExecutarProtegido([this] { fRegras.Fechar(); });
        ::DestroyWindow(fJanela);
        return 0;
    case WM_DESTROY:
        ::SetWindowLongPtrW(fJanela, GWLP_USERDATA, 0);
        fJanela = nullptr;
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(fJanela, msg, w, l);
}

void TJanelaPrincipal::Comando(int id) {
    if (id == ids::Trafego) {
        ExecutarProtegido([this] { AbrirTrafego(); });
        return;
    }
    const auto botao = std::find_if(std::begin(BotoesERegras), std::end(BotoesERegras),
                                    [id](const auto& par) { return par.first == id; });
    if (botao == std::end(BotoesERegras))
        return;
    const auto regra = botao->second;
    // Cada clique roda protegido: um erro vira a caixa do relatório padrão.
    ExecutarProtegido([this, regra] { (fRegras.*regra)(); });
    // A rule may keep messages flowing while it runs, for instance behind a modal dialog, and the
    // window may be closed meanwhile. With no window left there is no bar to update.
    if (!fJanela)
        return;
    fRegras.AtualizarBarra();
    ExecutarProtegido([this] { AcompanharPorta(); });
}

void TJanelaPrincipal::AbrirTrafego() {
    if (!fTrafego)
        fTrafego = std::make_unique<TJanelaDoTrafego>(fJanela);
    // The window is created on first use and then kept. It must be shown before AcompanharPorta,
    // which passes its visibility on to the rules.
    fTrafego->Mostrar();
    AcompanharPorta();
}

void TJanelaPrincipal::AcompanharPorta() {
    if (!fTrafego)
        return;
    // The rules get the listener meant for other threads, not the window itself, so chunks go
    // through the message queue. When facts come back, they are written as the start of a capture.
    if (const auto fatos =
            fRegras.AcompanharTrafego(fTrafego->OuvinteDeOutraThread(), fTrafego->Visivel()))
        fTrafego->Comecar(*fatos);
}

std::string TJanelaPrincipal::InterfaceEscolhida() const {
    // Numa lista só de escolha, o texto do controle é o da entrada escolhida.
    return TextoDe(fInterface);
}

void TJanelaPrincipal::MostrarPeso(const std::string& texto) {
    DefinirTexto(fVisor, texto);
}

TTTOOLINFOW TJanelaPrincipal::DicaDaBarra() {
    // A dica copia o texto: ele não precisa viver além da mensagem.
    TTTOOLINFOW dica{};
    dica.cbSize = sizeof dica;
    // With TTF_IDISHWND, uId is the handle of the bar and not a number; TTF_SUBCLASS lets the
    // tooltip watch the bar's mouse messages by itself. hwnd and uId identify the tool, so they
    // must be the same when it is added and when its text is updated.
    dica.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    dica.hwnd = fJanela;
    dica.uId = reinterpret_cast<UINT_PTR>(fBarra);
    dica.lpszText = fTextoDaBarra.data();
    return dica;
}

void TJanelaPrincipal::MostrarBarra(const std::string& texto) {
    fTextoDaBarra = Largo(texto);
    CortarBarra();
    TTTOOLINFOW dica = DicaDaBarra();
    ::SendMessageW(fDica, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&dica));
}

void TJanelaPrincipal::LigarVisor(bool ligado) {
    fTm->SetEnabled(ligado);
}

} // namespace zelq
