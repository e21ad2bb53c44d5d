// As janelas da biblioteca simulada no Win32: uma janela modal própria, dona da
// janela do programa que a chamou, e a caixa do erro.
#include "pcscale/JanelaDoSimulador.h"

#include <windows.h>

#include <string>

namespace zelq::simulador {

namespace {

constexpr int IdPeso = 11, IdEstado = 12, IdOk = IDOK, IdCancelar = IDCANCEL;
constexpr wchar_t Classe[] = L"ZelqPcScaleSimulador";

// The first call only measures and the second fills. The length is passed explicitly, so n leaves
// out the terminator, which the wstring supplies itself; an empty text gives n = 0 and an empty
// result.
std::wstring Largo(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// Inteiros em dígitos ASCII, sem locale: -1 e 0 a 999999 são os pesos aceitos.
std::string Texto(int32_t n) {
    if (n < 0)
        return "-" + Texto(-n);
    std::string t;
    // Digits come out from the right and each goes in front: 735 becomes "5", "35", "735". The
    // test is at the end so that 0 still gives "0".
    do {
        t.insert(t.begin(), static_cast<char>('0' + n % 10));
        n /= 10;
    } while (n > 0);
    return t;
}

// Accepts exactly "-1" or one to six digits, with no spaces, sign or suffix. On refusal 'peso' is
// left untouched.
bool Peso(const wchar_t* texto, int32_t& peso) {
    if (texto[0] == L'-' && texto[1] == L'1' && texto[2] == L'\0') {
        peso = -1;
        return true;
    }
    int32_t v = 0;
    size_t i = 0;
    // The limit of six digits keeps v within 999999, so it can't overflow. With "1234567" the loop
    // stops at the 7, which is not the terminator, and the text is refused.
    for (; texto[i] >= L'0' && texto[i] <= L'9' && i < 6; ++i)
        v = v * 10 + (texto[i] - L'0');
    if (i == 0 || texto[i] != L'\0')
        return false;
    peso = v;
    return true;
}

// Shared by Procedimento, which only raises the flags, and the loop in Configurar, which acts on
// them. 'fim' asks the loop to end; 'confirmado' tells an OK from a cancel.
struct TJanela {
    HWND janela = nullptr;
    bool fim = false;
    bool confirmado = false;
};

LRESULT CALLBACK Procedimento(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    // The pointer given to CreateWindowExW arrives here and is kept in the window. Messages that
    // come earlier find a null pointer and get the default handling. This message also goes on to
    // DefWindowProcW, whose result lets the creation proceed.
    if (msg == WM_NCCREATE)
        ::SetWindowLongPtrW(
            janela, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
    auto* j = reinterpret_cast<TJanela*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    // Besides the button clicks, these two ids are what IsDialogMessageW sends for Enter and Esc.
    if (j && msg == WM_COMMAND && (LOWORD(w) == IdOk || LOWORD(w) == IdCancelar)) {
        j->confirmado = LOWORD(w) == IdOk;
        j->fim = true;
        return 0;
    }
    // Returning 0 keeps the window from being destroyed here; Configurar does that itself once its
    // loop has ended.
    if (j && msg == WM_CLOSE) {
        j->fim = true;
        return 0;
    }
    return ::DefWindowProcW(janela, msg, w, l);
}

// Converts measures drawn for 96 dpi to the screen's: at 120 dpi, 320 becomes 400. The density is
// read once, on the first call, and falls back to 96 if the system gives none.
int Escala(int px) {
    static const int dpi = [] {
        HDC tela = ::GetDC(nullptr);
        const int d = tela ? ::GetDeviceCaps(tela, LOGPIXELSY) : 96;
        if (tela)
            ::ReleaseDC(nullptr, tela);
        return d > 0 ? d : 96;
    }();
    return ::MulDiv(px, dpi, 96);
}

// Esta biblioteca (não o programa que a carregou): a classe da janela é dela.
HINSTANCE DestaBiblioteca() {
    // The address of a function in this library is enough to find its module. The reference count
    // stays unchanged, so there is no handle to release afterwards.
    HMODULE modulo = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&Procedimento), &modulo);
    return modulo;
}

HWND Controle(HWND pai, const wchar_t* classe, const std::string& texto, DWORD estilo, int x, int y,
              int largura, int altura, int id, HFONT fonte) {
    // For a child window the menu parameter carries the control's id, which comes back in
    // WM_COMMAND. The control only borrows the font, so the font has to outlive it.
    HWND h = ::CreateWindowExW(classe == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, classe,
                               Largo(texto).c_str(), WS_CHILD | WS_VISIBLE | estilo, Escala(x),
                               Escala(y), Escala(largura), Escala(altura), pai,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(fonte), FALSE);
    return h;
}

} // namespace

bool TemJanelas() {
    return true;
}

bool Configurar(uintptr_t janelaMae, TAjuste& ajuste) {
    HWND mae = reinterpret_cast<HWND>(janelaMae);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedimento;
    // A classe vive só enquanto a janela: o programa descarrega a biblioteca a
    // cada "Definir", e uma classe que sobrasse apontaria para o código que saiu.
    wc.hInstance = DestaBiblioteca();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = Classe;
    ::RegisterClassW(&wc);

    // A negative height asks for the size of the characters themselves, without the internal
    // leading.
    HFONT fonte = ::CreateFontW(-Escala(11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    const DWORD estilo = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // This is the client area wanted. AdjustWindowRect widens it for the caption and borders and
    // can make left and top negative, so the size is taken from the differences.
    RECT r{0, 0, Escala(320), Escala(170)};
    ::AdjustWindowRect(&r, estilo, FALSE);
    TJanela j;
    j.janela = ::CreateWindowExW(WS_EX_DLGMODALFRAME, Classe, Largo(Titulo).c_str(), estilo,
                                 CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                                 mae, nullptr, wc.hInstance, &j);
    // To the caller, a window that can't be created looks the same as a cancel.
    if (!j.janela) {
        ::UnregisterClassW(Classe, wc.hInstance);
        ::DeleteObject(fonte);
        return false;
    }
    const char* rotulos[] = {
        "Modelo:", "Porta:", "Velocidade:", "Peso simulado (g):", "Estado simulado:"};
    // Rows are 24 apart: the fourth label (i = 3) lands at y = 84, beside the weight field at 82.
    for (int i = 0; i < 5; ++i)
        Controle(j.janela, L"STATIC", rotulos[i], SS_RIGHT, 4, 12 + 24 * i, 118, 14, 0, fonte);
    Controle(j.janela, L"STATIC", NomeModelo, SS_LEFT, 128, 12, 188, 14, 0, fonte);
    Controle(j.janela, L"STATIC", "1", SS_LEFT, 128, 36, 188, 14, 0, fonte);
    Controle(j.janela, L"STATIC", "9600 bps", SS_LEFT, 128, 60, 188, 14, 0, fonte);
    // -1: os produtos em ciclo.
    HWND peso = Controle(j.janela, L"EDIT", Texto(ajuste.pesoFixo), WS_TABSTOP | ES_AUTOHSCROLL,
                         128, 82, 100, 20, IdPeso, fonte);
    // The height of 160 includes the open list, not just the closed box.
    HWND estado = Controle(j.janela, L"COMBOBOX", "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST,
                           128, 106, 188, 160, IdEstado, fonte);
    // The list has no sorting style, so each index matches its position in the table, which the
    // reading after OK depends on.
    for (const TEstadoOferecido& e : EstadosOferecidos) {
        const LRESULT i = ::SendMessageW(estado, CB_ADDSTRING, 0,
                                         reinterpret_cast<LPARAM>(Largo(e.texto).c_str()));
        if (e.codigo == ajuste.estadoFixo)
            ::SendMessageW(estado, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    Controle(j.janela, L"BUTTON", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 156, 138, 75, 25, IdOk,
             fonte);
    Controle(j.janela, L"BUTTON", "Cancelar", WS_TABSTOP | BS_PUSHBUTTON, 237, 138, 75, 25,
             IdCancelar, fonte);

    // Disabling the owner is what makes the window modal, since the loop below dispatches the
    // messages of the whole thread.
    if (mae)
        ::EnableWindow(mae, FALSE);
    ::ShowWindow(j.janela, SW_SHOW);
    ::SetFocus(peso);
    MSG msg;
    bool confirmado = false;
    while (!j.fim) {
        const BOOL r2 = ::GetMessageW(&msg, nullptr, 0, 0);
        // WM_QUIT was meant for the program's own loop, so it is posted again before leaving. The
        // cleanup still runs and the result is false.
        if (r2 == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (r2 < 0)
            break;
        if (!::IsDialogMessageW(j.janela, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // A cancel or close goes back to the loop condition and leaves. Only an OK is checked
        // here, while the controls still exist to be read.
        if (!j.fim || !j.confirmado)
            continue;
        wchar_t texto[32] = {};
        ::GetWindowTextW(peso, texto, 32);
        int32_t valor = 0;
        const LRESULT i = ::SendMessageW(estado, CB_GETCURSEL, 0, 0);
        // Both fields must be valid before either is stored, so the adjustment never ends up half
        // changed.
        if (Peso(texto, valor) && i != CB_ERR) {
            ajuste.pesoFixo = valor;
            ajuste.estadoFixo = EstadosOferecidos[i].codigo;
            confirmado = true;
        } else {
            // Fica aberta para o operador corrigir.
            ::MessageBoxW(j.janela, L"Peso simulado: -1 (produtos em ciclo) ou de 0 a 999999 g.",
                          Largo(Titulo).c_str(), MB_OK | MB_ICONWARNING);
            // Both flags go back: 'fim' to keep the loop running, and 'confirmado' because
            // WM_CLOSE doesn't touch it, so closing the window later would pass for an OK.
            j.fim = j.confirmado = false;
        }
    }
    // The owner is enabled before the window is destroyed; otherwise Windows could not activate it
    // and would bring another program to the front.
    if (mae)
        ::EnableWindow(mae, TRUE);
    ::DestroyWindow(j.janela);
    ::UnregisterClassW(Classe, wc.hInstance);
    ::DeleteObject(fonte);
    return confirmado;
}

void MostrarErro(uintptr_t janela, const std::string& texto) {
    ::MessageBoxW(reinterpret_cast<HWND>(janela), Largo(texto).c_str(), Largo(Titulo).c_str(),
                  MB_OK | MB_ICONWARNING);
}

} // namespace zelq::simulador
