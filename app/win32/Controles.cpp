/*
 * Creates and scales Win32 windows and controls, and runs their keyboard handling and modal loop.
 * Measures come in at 96 dpi and are multiplied by the window's dpi. CriarControle also stores the
 * unscaled values on the control as window properties, which AplicarDpi reads back when the dpi
 * changes. LacoModal passes each message through TratarTeclado before the normal dispatch.
 */
#include "app/win32/Controles.h"

#include "platform/win32/Largo.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace zelq {

namespace {

// Read once and kept for the whole run. Falls back to 96 when there is no screen DC or the
// reported value is not positive, so callers never scale by zero.
int DpiDoSistema() {
    static const int dpi = [] {
        HDC tela = ::GetDC(nullptr);
        const int d = tela ? ::GetDeviceCaps(tela, LOGPIXELSY) : 96;
        if (tela)
            ::ReleaseDC(nullptr, tela);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

// As funções de dpi por monitor só existem do Windows 10 (1607) em diante.
template <class F> F DoUser32(const char* nome) {
    // Looking the function up at run time lets the program start on a Windows that lacks it. The
    // result is then null, and callers must test it.
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), nome)));
}

using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// As medidas de 96 dpi de um controle, guardadas nele (x e y, largura e altura,
// 16 bits cada).
ATOM AtomoDaPosicao() {
    static const ATOM a = ::GlobalAddAtomW(L"zelq.posicao96");
    return a;
}
ATOM AtomoDoTamanho() {
    static const ATOM a = ::GlobalAddAtomW(L"zelq.tamanho96");
    return a;
}
// Packs a into the low 16 bits and b into the high 16: Par(10, 20) gives 0x0014000A. Par(0, 0) is
// a null handle, which GetPropW also returns for a missing property.
HANDLE Par(int a, int b) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>((a & 0xFFFF) | ((b & 0xFFFF) << 16)));
}
int Primeiro(HANDLE h) {
    // The int16_t cast restores the sign, so a stored 0xFFFF comes back as -1. Values must fit in
    // 16 signed bits.
    return static_cast<int16_t>(reinterpret_cast<uintptr_t>(h) & 0xFFFF);
}
int Segundo(HANDLE h) {
    return static_cast<int16_t>((reinterpret_cast<uintptr_t>(h) >> 16) & 0xFFFF);
}

} // namespace

int DpiDe(HWND janela) {
    static const auto dpiDaJanela = DoUser32<TGetDpiForWindow>("GetDpiForWindow");
    if (janela && dpiDaJanela)
        if (const UINT d = dpiDaJanela(janela); d > 0)
            return static_cast<int>(d);
    return DpiDoSistema();
}

int Escalar(HWND janela, int px) {
    // MulDiv rounds to the nearest pixel: 11 px at 120 dpi is 13.75 and becomes 14.
    return ::MulDiv(px, DpiDe(janela), 96);
}

HFONT FonteDasJanelas(int dpi) {
    // Poucas (um dpi por monitor) e do programa inteiro: nenhuma é apagada.
    static std::map<int, HFONT> fontes;
    // The reference is to the map's own slot, so a new font is kept for the next call. If creation
    // fails the slot stays null and the next call tries again. The negative height passed below
    // asks for character height, not cell height.
    HFONT& fonte = fontes[dpi];
    if (!fonte)
        fonte = ::CreateFontW(-::MulDiv(11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    return fonte;
}

// Takes all measures at 96 dpi and scales them by the parent's dpi. The unscaled values are stored
// on the control, so repeated dpi changes start from the original numbers and rounding errors do
// not add up.
HWND CriarControle(HWND pai, const wchar_t* classe, std::string_view texto, DWORD estilo, int x,
                   int y, int largura, int altura, int id, DWORD estiloEstendido) {
    const int dpi = DpiDe(pai);
    HWND h = ::CreateWindowExW(
        estiloEstendido, classe, Largo(texto).c_str(), WS_CHILD | WS_VISIBLE | estilo,
        ::MulDiv(x, dpi, 96), ::MulDiv(y, dpi, 96), ::MulDiv(largura, dpi, 96),
        ::MulDiv(altura, dpi, 96), pai, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        ::GetModuleHandleW(nullptr), nullptr);
    if (h) {
        ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FonteDasJanelas(dpi)), FALSE);
        ::SetPropW(h, MAKEINTATOM(AtomoDaPosicao()), Par(x, y));
        ::SetPropW(h, MAKEINTATOM(AtomoDoTamanho()), Par(largura, altura));
    }
    return h;
}

namespace {

struct TNovoDpi {
    HWND janela;
    int dpi;
};

// Um controle de CriarControle nas medidas e na fonte do dpi novo.
BOOL CALLBACK AplicarDpiAoControle(HWND filho, LPARAM l) {
    const auto& novo = *reinterpret_cast<const TNovoDpi*>(l);
    // EnumChildWindows also visits grandchildren, hence the parent check.
    if (::GetParent(filho) != novo.janela)
        return TRUE; // o de dentro de uma lista vem com ela
    ::SendMessageW(filho, WM_SETFONT, reinterpret_cast<WPARAM>(FonteDasJanelas(novo.dpi)), TRUE);
    const HANDLE posicao = ::GetPropW(filho, MAKEINTATOM(AtomoDaPosicao()));
    const HANDLE tamanho = ::GetPropW(filho, MAKEINTATOM(AtomoDoTamanho()));
    // One non-null value is enough: a control at (0, 0) has a null posicao but a real tamanho.
    // With both null there are no stored measures, and the control gets just the new font.
    if (posicao || tamanho)
        ::SetWindowPos(filho, nullptr, ::MulDiv(Primeiro(posicao), novo.dpi, 96),
                       ::MulDiv(Segundo(posicao), novo.dpi, 96),
                       ::MulDiv(Primeiro(tamanho), novo.dpi, 96),
                       ::MulDiv(Segundo(tamanho), novo.dpi, 96), SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace

void AplicarDpi(HWND janela, int dpi, const RECT& sugerido) {
    ::SetWindowPos(janela, nullptr, sugerido.left, sugerido.top, sugerido.right - sugerido.left,
                   sugerido.bottom - sugerido.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // May live on the stack, because EnumChildWindows finishes all its callbacks before returning.
    TNovoDpi novo{janela, dpi};
    ::EnumChildWindows(janela, AplicarDpiAoControle, reinterpret_cast<LPARAM>(&novo));
}

HWND CriarJanela(const wchar_t* classe, std::string_view titulo, DWORD estilo, int largura,
                 int altura, HWND dono, void* dados) {
    // The window is first created at a default size because its dpi can be asked only once it
    // exists on a monitor. The real size is set below.
    HWND h = ::CreateWindowExW(0, classe, Largo(titulo).c_str(), estilo, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dono, nullptr,
                               ::GetModuleHandleW(nullptr), dados);
    if (!h)
        return h;
    // O tamanho no dpi do monitor em que a janela abriu, com a moldura dele.
    const int dpi = DpiDe(h);
    // Starts as the client area and is then widened by the frame. For example, a width of 400 at
    // 120 dpi gives 500 client pixels. The adjustment moves left and top below zero, so the final
    // size is right minus left and bottom minus top.
    RECT r{0, 0, ::MulDiv(largura, dpi, 96), ::MulDiv(altura, dpi, 96)};
    static const auto ajustar = DoUser32<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
    if (ajustar)
        ajustar(&r, estilo, FALSE, 0, static_cast<UINT>(dpi));
    else
        ::AdjustWindowRectEx(&r, estilo, FALSE, 0);
    ::SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return h;
}

void RegistrarClasse(const wchar_t* classe, WNDPROC procedimento) {
    WNDCLASSEXW wc{};
    // Makes repeated calls harmless: a class already registered by this module keeps its first
    // procedure.
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), classe, &wc))
        return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedimento;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    // Win32 accepts a system colour index plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = classe;
    ::RegisterClassExW(&wc);
}

void CentrarNoDono(HWND janela, HWND dono) {
    RECT rd{}, rj{}, area{};
    ::GetWindowRect(dono ? dono : ::GetDesktopWindow(), &rd);
    ::GetWindowRect(janela, &rj);
    const LONG l = rj.right - rj.left, a = rj.bottom - rj.top;
    LONG x = rd.left + ((rd.right - rd.left) - l) / 2;
    LONG y = rd.top + ((rd.bottom - rd.top) - a) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (::GetMonitorInfoW(::MonitorFromRect(&rd, MONITOR_DEFAULTTONEAREST), &monitor))
        area = monitor.rcWork;
    else
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The outer max makes the left and top edges win when the window is larger than the work area,
    // which keeps the title bar reachable.
    x = std::max<LONG>(area.left, std::min<LONG>(x, area.right - l));
    y = std::max<LONG>(area.top, std::min<LONG>(y, area.bottom - a));
    ::SetWindowPos(janela, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TextoDe(HWND controle) {
    const int n = ::GetWindowTextLengthW(controle);
    // The extra place is for the terminating null that GetWindowTextW writes. The reported length
    // may exceed the real one, so the string is cut to the count actually copied.
    std::wstring w(static_cast<size_t>(n) + 1, L'\0');
    w.resize(static_cast<size_t>(::GetWindowTextW(controle, w.data(), n + 1)));
    return Estreito(w);
}

void DefinirTexto(HWND controle, std::string_view texto) {
    ::SetWindowTextW(controle, Largo(texto).c_str());
}

bool TratarTeclado(MSG& msg) {
    // A janela de cima de quem recebeu a tecla (a principal, o diálogo, o tráfego).
    HWND ativa = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (!ativa)
        return false;
    // Handled before IsDialogMessageW, which could otherwise send Enter to the default button
    // instead of the focused one.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        wchar_t classe[16] = {};
        ::GetClassNameW(msg.hwnd, classe, 16);
        if (::lstrcmpiW(classe, L"Button") == 0) {
            ::SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    return ::IsDialogMessageW(ativa, &msg) != FALSE;
}

// The reference fim is set by the window's own procedure while messages are dispatched here, so it
// must outlive the loop. The window is hidden on return but not destroyed, and its controls can
// still be read.
void LacoModal(HWND janela, HWND dono, const bool& fim) {
    if (dono)
        ::EnableWindow(dono, FALSE);
    ::ShowWindow(janela, SW_SHOW);
    ::SetFocus(::GetNextDlgTabItem(janela, nullptr, FALSE));
    MSG msg;
    while (!fim) {
        const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        // Zero means WM_QUIT. It is posted again with the same exit code so that the outer loop
        // ends too.
        if (r == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // GetMessageW returns -1 on error, when msg holds nothing fit to dispatch.
        if (r < 0)
            break;
        if (!TratarTeclado(msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    // O dono volta antes de a modal sumir: a ativação cai nele, não noutro programa.
    if (dono)
        ::EnableWindow(dono, TRUE);
    ::ShowWindow(janela, SW_HIDE);
    if (dono)
        ::SetActiveWindow(dono);
}

} // namespace zelq
