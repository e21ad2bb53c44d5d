#include "app/win32/Controles.h"

#include "platform/win32/Largo.h"

#include <algorithm>

namespace zelq {

namespace {

int DpiDaTela() {
    static const int dpi = [] {
        HDC tela = ::GetDC(nullptr);
        const int d = tela ? ::GetDeviceCaps(tela, LOGPIXELSY) : 96;
        if (tela)
            ::ReleaseDC(nullptr, tela);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

} // namespace

int Escalar(int px) {
    return ::MulDiv(px, DpiDaTela(), 96);
}

HFONT FonteDasJanelas() {
    static const HFONT fonte = ::CreateFontW(
        -Escalar(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    return fonte;
}

HWND CriarControle(HWND pai, const wchar_t* classe, std::string_view texto, DWORD estilo, int x,
                   int y, int largura, int altura, int id, DWORD estiloEstendido) {
    HWND h = ::CreateWindowExW(
        estiloEstendido, classe, Largo(texto).c_str(), WS_CHILD | WS_VISIBLE | estilo, Escalar(x),
        Escalar(y), Escalar(largura), Escalar(altura), pai,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (h)
        ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(FonteDasJanelas()), FALSE);
    return h;
}

HWND CriarJanela(const wchar_t* classe, std::string_view titulo, DWORD estilo, int largura,
                 int altura, HWND dono, void* dados) {
    RECT r{0, 0, Escalar(largura), Escalar(altura)};
    ::AdjustWindowRectEx(&r, estilo, FALSE, 0);
    return ::CreateWindowExW(0, classe, Largo(titulo).c_str(), estilo, CW_USEDEFAULT, CW_USEDEFAULT,
                             r.right - r.left, r.bottom - r.top, dono, nullptr,
                             ::GetModuleHandleW(nullptr), dados);
}

void RegistrarClasse(const wchar_t* classe, WNDPROC procedimento) {
    WNDCLASSEXW wc{};
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), classe, &wc))
        return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedimento;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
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
    x = std::max<LONG>(area.left, std::min<LONG>(x, area.right - l));
    y = std::max<LONG>(area.top, std::min<LONG>(y, area.bottom - a));
    ::SetWindowPos(janela, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string TextoDe(HWND controle) {
    const int n = ::GetWindowTextLengthW(controle);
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

void LacoModal(HWND janela, HWND dono, const bool& fim) {
    if (dono)
        ::EnableWindow(dono, FALSE);
    ::ShowWindow(janela, SW_SHOW);
    ::SetFocus(::GetNextDlgTabItem(janela, nullptr, FALSE));
    MSG msg;
    while (!fim) {
        const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
        if (r == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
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
