/*
 * Turns chunks of traffic into lines appended to a read-only text control, keeping that text, the
 * record in fRegistro and the count in fLinhas in step. A chunk comes in directly through Trafego
 * or, from another thread, as a heap copy posted with MsgPedaco, which Tratar passes to Trafego on
 * the window's own thread. Both paths end in Acrescentar, which writes nothing while the window is
 * hidden. Closing only hides the window, so its text is still there when it is shown again.
 */
#include "app/win32/JanelaDoTrafego.h"

#include "app/win32/Controles.h"
#include "app/win32/Identificadores.h"
#include "platform/Mensagens.h"
#include "platform/win32/Largo.h"

#include <commdlg.h>

#include <algorithm>
#include <memory>

namespace zelq {

namespace {

// The lParam of this message owns a TPedacoDeTrafego on the heap: whoever takes it off the queue
// must delete it, as Tratar, SemObjeto and the destructor do.
constexpr UINT MsgPedaco = WM_APP + 10;

// "\n" do registro vira o "\r\n" do controle de texto (e volta, em Salvar).
std::wstring ParaOControle(const std::string& linhas) {
    std::wstring w;
    for (wchar_t c : Largo(linhas)) {
        if (c == L'\n')
            w += L'\r';
        w += c;
    }
    return w;
}

} // namespace

// The controls are created with dummy sizes; Posicionar sets the real ones at the end, when all of
// them exist. TrocarFonteFixa sends the font to fTexto, so it has to come after that control.
TJanelaDoTrafego::TJanelaDoTrafego(HWND dono) {
    RegistrarClasse(ZELQ_CLASSE_TRAFEGO, ProcedimentoDe<TJanelaDoTrafego>);
    fJanela =
        CriarJanela(ZELQ_CLASSE_TRAFEGO, "Tráfego", WS_OVERLAPPEDWINDOW, 640, 360, dono, this);
    fTexto = CriarControle(fJanela, L"EDIT", "",
                           WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                               ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                           0, 0, 10, 10, ids::TextoDoTrafego, WS_EX_CLIENTEDGE);
    // Sem o limite de 32 K do controle de texto.
    ::SendMessageW(fTexto, EM_SETLIMITTEXT, 0, 0);
    TrocarFonteFixa();
    fPausar = CriarControle(fJanela, L"BUTTON", "Pausar",
                            WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 0, 0, 75, 25, ids::Pausar);
    fLimpar = CriarControle(fJanela, L"BUTTON", "Limpar", WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 75, 25,
                            ids::Limpar);
    fSalvar = CriarControle(fJanela, L"BUTTON", "Salvar…", WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 75, 25,
                            ids::Salvar);
    Posicionar();
}

TJanelaDoTrafego::~TJanelaDoTrafego() {
    if (fJanela) {
        // Os pedaços ainda na fila saem antes da janela: o DestroyWindow descarta
        // as mensagens dela, e os pedaços iriam junto sem ninguém soltá-los. Quem
        // os manda de outra thread já foi desligado (o laço espera a entrega).
        MSG msg;
        while (::PeekMessageW(&msg, fJanela, MsgPedaco, MsgPedaco, PM_REMOVE))
            delete reinterpret_cast<TPedacoDeTrafego*>(msg.lParam);
        ::SetWindowLongPtrW(fJanela, GWLP_USERDATA, 0);
        ::DestroyWindow(fJanela);
    }
    if (fFonteFixa)
        ::DeleteObject(fFonteFixa);
}

void TJanelaDoTrafego::Mostrar() {
    ::ShowWindow(fJanela, SW_SHOW);
    ::SetForegroundWindow(fJanela);
}

bool TJanelaDoTrafego::Visivel() const {
    return ::IsWindowVisible(fJanela) != FALSE;
}

void TJanelaDoTrafego::Comecar(const TFatosDaCaptura& fatos) {
    Acrescentar(fRegistro.Comecar(fatos));
}

void TJanelaDoTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    // A chunk that arrives while the window is hidden never reaches fRegistro, so it does not turn
    // up later either.
    if (!Visivel())
        return;
    try {
        Acrescentar(fRegistro.Linhas(pedaco));
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

void TJanelaDoTrafego::TDeOutraThread::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        auto copia = std::make_unique<TPedacoDeTrafego>(pedaco);
        // A successful post hands ownership to the queue, so release comes only then; if the post
        // fails, copia still owns the chunk and frees it.
        if (::PostMessageW(fJanela->fJanela, MsgPedaco, 0, reinterpret_cast<LPARAM>(copia.get())))
            copia.release();
    } catch (...) {
        // Sem memória para o pedaço: fica de fora da janela, a leitura segue.
    }
}

void TJanelaDoTrafego::Acrescentar(const std::string& linhas) {
    if (linhas.empty() || !Visivel())
        return;
    // The new lines are counted before they are appended, so that the trimming below makes room
    // for them.
    fLinhas += static_cast<int>(std::count(linhas.begin(), linhas.end(), '\n'));
    ::SendMessageW(fTexto, WM_SETREDRAW, FALSE, 0);
    // As mais antigas saem: um registro longo não cresce sem fim.
    if (fLinhas > MaximoDeLinhas) {
        const int sobra = fLinhas - MaximoDeLinhas;
        const LRESULT fim = ::SendMessageW(fTexto, EM_LINEINDEX, static_cast<WPARAM>(sobra), 0);
        ::SendMessageW(fTexto, EM_SETSEL, 0, fim);
        ::SendMessageW(fTexto, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        fLinhas = MaximoDeLinhas;
    }
    const int tamanho = ::GetWindowTextLengthW(fTexto);
    ::SendMessageW(fTexto, EM_SETSEL, static_cast<WPARAM>(tamanho), tamanho);
    const std::wstring w = ParaOControle(linhas);
    ::SendMessageW(fTexto, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
    ::SendMessageW(fTexto, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(fTexto, nullptr, TRUE);
}

void TJanelaDoTrafego::Salvar() {
    wchar_t caminho[MAX_PATH] = L"trafego.txt";
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = fJanela;
    o.lpstrFilter = L"Captura zelq-trafego (*.txt)\0*.txt\0Todos os arquivos (*.*)\0*.*\0";
    o.lpstrFile = caminho;
    o.nMaxFile = MAX_PATH;
    o.lpstrTitle = L"Salvar tr\u00e1fego";
    o.lpstrDefExt = L"txt";
    o.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!::GetSaveFileNameW(&o))
        return;
    // The file gets the text on display, so lines already trimmed are not in it. The '\r' added by
    // ParaOControle come out again, and so does one final '\n'.
    std::string mostrado = TextoDe(fTexto);
    mostrado.erase(std::remove(mostrado.begin(), mostrado.end(), '\r'), mostrado.end());
    if (!mostrado.empty() && mostrado.back() == '\n')
        mostrado.pop_back();
    if (const auto erro = fRegistro.SalvarEm(Estreito(caminho), mostrado))
        ExibirMensagem(*erro, NomeAplicacao, TIconeMensagem::Erro);
}

void TJanelaDoTrafego::TrocarFonteFixa() {
    HFONT nova = ::CreateFontW(-Escalar(fJanela, 12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               CLEARTYPE_QUALITY, FIXED_PITCH | FF_MODERN, L"Consolas");
    ::SendMessageW(fTexto, WM_SETFONT, reinterpret_cast<WPARAM>(nova), TRUE);
    // The old font goes only after the control has the new one, because WM_SETFONT does not make a
    // copy for the control.
    if (fFonteFixa)
        ::DeleteObject(fFonteFixa);
    fFonteFixa = nova;
}

void TJanelaDoTrafego::Posicionar() {
    RECT r{};
    ::GetClientRect(fJanela, &r);
    // With m 8, b 25, lb 75 and a client area of 640 by 360, the text takes 624 by 311 from (8, 8)
    // and the buttons sit at y 327: Pausar at x 8, Limpar at 91 and Salvar at 557, against the
    // right margin.
    const int m = Escalar(fJanela, 8), b = Escalar(fJanela, 25), lb = Escalar(fJanela, 75);
    ::MoveWindow(fTexto, m, m, r.right - 2 * m, r.bottom - 3 * m - b, TRUE);
    const int y = r.bottom - m - b;
    ::MoveWindow(fPausar, m, y, lb, b, TRUE);
    ::MoveWindow(fLimpar, 2 * m + lb, y, lb, b, TRUE);
    ::MoveWindow(fSalvar, r.right - m - lb, y, lb, b, TRUE);
}

void TJanelaDoTrafego::AoCriar(HWND janela) {
    fJanela = janela;
}

LRESULT TJanelaDoTrafego::SemObjeto(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    // Um pedaço que chegou depois da janela: sai com a mensagem.
    if (msg == MsgPedaco)
        delete reinterpret_cast<TPedacoDeTrafego*>(l);
    return ::DefWindowProcW(janela, msg, w, l);
}

LRESULT TJanelaDoTrafego::Tratar(UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case MsgPedaco: {
        std::unique_ptr<TPedacoDeTrafego> pedaco(reinterpret_cast<TPedacoDeTrafego*>(l));
        Trafego(*pedaco);
        return 0;
    }
    case WM_SIZE:
        // WM_SIZE also arrives during creation, before the controls. fSalvar is the last one
        // created, so when it is set the others are too.
        if (fSalvar)
            Posicionar();
        return 0;
    case WM_DPICHANGED:
        AplicarDpi(fJanela, HIWORD(w), *reinterpret_cast<const RECT*>(l));
        TrocarFonteFixa();
        Posicionar();
        return 0;
    case WM_COMMAND:
        if (HIWORD(w) != BN_CLICKED)
            break;
        if (LOWORD(w) == ids::Limpar) {
            // Text, count and record are cleared together; a count left behind would make
            // Acrescentar trim too early.
            DefinirTexto(fTexto, "");
            fLinhas = 0;
            fRegistro.Limpar();
        } else if (LOWORD(w) == ids::Pausar) {
            // BS_AUTOCHECKBOX has already flipped the state when the click arrives, so this reads
            // the new one.
            const bool pausado = ::SendMessageW(fPausar, BM_GETCHECK, 0, 0) == BST_CHECKED;
            DefinirTexto(fPausar, pausado ? "Continuar" : "Pausar");
            Acrescentar(fRegistro.Pausar(pausado));
        } else if (LOWORD(w) == ids::Salvar) {
            Salvar();
        }
        return 0;
    case WM_CLOSE:
        // Some e guarda o registro: abrir de novo continua o mesmo.
        ::ShowWindow(fJanela, SW_HIDE);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(fJanela, msg, w, l);
}

} // namespace zelq
