// Dirige o zelq.exe de fora, como um operador, e confere o que a janela mostra:
//   dirigir_janela.exe ZELQ_EXE PASTA_DAS_IMAGENS pcscale|serial|sem-dll [PASTA_ATUAL]
// "sem-dll": um zelq.exe numa pasta sem PcScale.dll, rodando com a pasta atual
// dada (onde há uma): a biblioteca só vem da pasta do programa.
// As caixas de mensagem que aparecem são gravadas (o texto vai para a saída) e
// fechadas com o OK; as imagens das janelas ficam na pasta dada (.bmp). Sai 0
// quando tudo conferiu, 1 na primeira falha.
#include "app/win32/Identificadores.h"
#include "platform/Conversao.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace zelq;
using namespace std::chrono_literals;

namespace {

// Starts the program as a child process and drives its windows with messages, checking what they
// show after each step. Main stores the process ID here, and every top-level window search filters
// by it, so it must be set before the first search. Clicks are posted, and their effects are then
// polled with Esperar until a deadline. Each step relies on the state left by the one before it,
// and Falhar ends the run at the first mismatch.
DWORD gProcesso = 0;
std::vector<std::string> gCaixas; // o texto de cada caixa que apareceu

// Being noreturn, it lets callers use a handle after the check without a branch for null.
[[noreturn]] void Falhar(const std::string& porque) {
    std::fputs(("FALHOU: " + porque + "\n").c_str(), stdout);
    std::fflush(stdout);
    std::exit(1);
}

void Ok(const std::string& o) {
    std::fputs(("ok: " + o + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
// process. The 2 s limit keeps a hung window from blocking the driver; the zeroed buffer then
// gives "". At most 1023 characters are returned.
std::string Texto(HWND h) {
    wchar_t buf[1024] = {};
    ::SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                          2000, nullptr);
    return Estreito(buf);
}

std::string Classe(HWND h) {
    wchar_t buf[64] = {};
    ::GetClassNameW(h, buf, 64);
    return Estreito(buf);
}

// Called by EnumWindows once per top-level window, with the result vector in l. It returns TRUE
// even for rejected windows, because FALSE would end the enumeration.
BOOL CALLBACK GuardarSeDoZelq(HWND h, LPARAM l) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(h, &pid);
    if (pid == gProcesso && ::IsWindowVisible(h))
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
}

// As janelas de nível de cima do zelq.exe, visíveis.
std::vector<HWND> Janelas() {
    std::vector<HWND> v;
    ::EnumWindows(GuardarSeDoZelq, reinterpret_cast<LPARAM>(&v));
    return v;
}

// An empty titulo matches any title. The class is compared first, so a text request goes only to
// windows of the right class.
HWND Achar(const std::string& classe, const std::string& titulo) {
    for (HWND h : Janelas())
        if (Classe(h) == classe && (titulo.empty() || Texto(h) == titulo))
            return h;
    return nullptr;
}

// Espera a condição, até o prazo (folgado: a máquina é dividida).
bool Esperar(const std::function<bool()>& condicao, std::chrono::milliseconds prazo = 20s) {
    const auto fim = std::chrono::steady_clock::now() + prazo;
    while (std::chrono::steady_clock::now() < fim) {
        if (condicao())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    // One last test after the deadline, so a condition that became true during the final sleep
    // still counts.
    return condicao();
}

HWND EsperarJanela(const std::string& classe, const std::string& titulo) {
    HWND h = nullptr;
    // The lambda stores the handle in h as it searches, so the window that ended the wait is the
    // one returned.
    if (!Esperar([&] { return (h = Achar(classe, titulo)) != nullptr; }))
        Falhar("a janela \"" + titulo + "\" (" + classe + ") não apareceu");
    return h;
}

// O texto da caixa (o STATIC 0xFFFF do diálogo do MessageBox).
std::string TextoDaCaixa(HWND caixa) {
    HWND t = ::GetDlgItem(caixa, 0xFFFF);
    // A dialog without that control yields its title, so the log still identifies it.
    return t ? Texto(t) : Texto(caixa);
}

// Espera uma caixa, grava o texto e aperta o OK.
std::string FecharCaixa() {
    // "#32770" is the system class for dialogs; the empty title accepts any box, so the callers
    // judge it by its text.
    HWND caixa = EsperarJanela("#32770", "");
    // Read before OK is posted, because the text is gone once the box closes.
    const std::string texto = TextoDaCaixa(caixa);
    gCaixas.push_back(texto);
    std::fputs(("caixa: [" + Texto(caixa) + "] " + texto + "\n").c_str(), stdout);
    ::PostMessageW(caixa, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Waiting for the box to vanish matters when two come in a row: otherwise the next call could
    // find this same box again.
    if (!Esperar([&] { return !::IsWindow(caixa) || !::IsWindowVisible(caixa); }))
        Falhar("a caixa não fechou: " + texto);
    return texto;
}

// The click is posted, not sent: a handler that opens a modal box would hold a sent message until
// the box closed, and the driver could never reach FecharCaixa.
void Clicar(HWND janela, int id) {
    HWND b = ::GetDlgItem(janela, id);
    if (!b)
        Falhar("sem o controle " + IntToStr(id));
    ::PostMessageW(b, BM_CLICK, 0, 0);
}

// Troca um trecho do %APPDATA%\ZELQ\ZELQ.INI (como o operador num editor).
void TrocarNoIni(const std::string& de, const std::string& para) {
    // The child is created with this process's environment, so both resolve the same ZELQ.INI.
    wchar_t appdata[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
    const std::wstring arquivo = std::wstring(appdata) + L"\\ZELQ\\ZELQ.INI";
    std::string texto;
    if (FILE* f = ::_wfopen(arquivo.c_str(), L"rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            texto.append(buf, n);
        std::fclose(f);
    }
    const size_t onde = texto.find(de);
    // A file that could not be opened leaves texto empty and also ends here.
    if (onde == std::string::npos)
        Falhar("ZELQ.INI sem \"" + de + "\"");
    // Only the first occurrence changes, and every other byte is written back as it was read.
    texto.replace(onde, de.size(), para);
    FILE* f = ::_wfopen(arquivo.c_str(), L"wb");
    if (!f)
        Falhar("não gravou o ZELQ.INI");
    std::fwrite(texto.data(), 1, texto.size(), f);
    std::fclose(f);
}

std::string ItemDaLista(HWND lista, LRESULT i) {
    wchar_t buf[256] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand. With no selection
    // CB_GETCURSEL gives -1, which returns "" here.
    if (i < 0 || ::SendMessageW(lista, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 255)
        return "";
    ::SendMessageW(lista, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    return Estreito(buf);
}

std::string Escolhido(HWND lista) {
    return ItemDaLista(lista, ::SendMessageW(lista, CB_GETCURSEL, 0, 0));
}

// A imagem da janela como está na tela, num BMP de 24 bits.
void Fotografar(HWND janela, const std::string& arquivo) {
    ::SetForegroundWindow(janela);
    // Gives the window time to come to the front and repaint, since the pixels are copied from the
    // screen and anything covering it would be in the picture.
    std::this_thread::sleep_for(300ms);
    RECT r{};
    ::GetWindowRect(janela, &r);
    const int l = r.right - r.left, a = r.bottom - r.top;
    HDC tela = ::GetDC(nullptr);
    HDC mem = ::CreateCompatibleDC(tela);
    BITMAPINFO bi{};
    // A positive height makes a bottom-up bitmap, the row order a BMP file uses, so the pixels can
    // be written unchanged.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), l, a, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(tela, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The former object is kept because a bitmap must be deselected from the DC before it is
    // deleted.
    HGDIOBJ antes = ::SelectObject(mem, bmp);
    ::BitBlt(mem, 0, 0, l, a, tela, r.left, r.top, SRCCOPY);
    ::GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: 349 pixels take 1047 bytes, and (1047 + 3) &
    // ~3 gives 1048.
    const DWORD linha = static_cast<DWORD>((l * 3 + 3) & ~3);
    BITMAPFILEHEADER cab{};
    // The letters "BM" in little-endian order, the signature of a BMP file.
    cab.bfType = 0x4D42;
    // The pixels follow the two headers directly, 14 + 40 = 54 bytes in, as 24-bit images need no
    // colour table.
    cab.bfOffBits = sizeof cab + sizeof(BITMAPINFOHEADER);
    cab.bfSize = cab.bfOffBits + linha * static_cast<DWORD>(a);
    HANDLE f =
        ::CreateFileW(Largo(arquivo).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD escritos = 0;
    // The && chain also fixes the file order: file header, info header, pixels. It stops at the
    // first write that fails.
    const bool certo =
        f != INVALID_HANDLE_VALUE && ::WriteFile(f, &cab, sizeof cab, &escritos, nullptr) &&
        ::WriteFile(f, &bi.bmiHeader, sizeof(BITMAPINFOHEADER), &escritos, nullptr) &&
        ::WriteFile(f, bits, linha * static_cast<DWORD>(a), &escritos, nullptr);
    if (f != INVALID_HANDLE_VALUE)
        ::CloseHandle(f);
    ::SelectObject(mem, antes);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
    ::ReleaseDC(nullptr, tela);
    // Reported only after the cleanup above, because Falhar does not return.
    if (!certo)
        Falhar("não gravou a imagem " + arquivo);
    Ok("imagem " + arquivo);
}

// Logs the same text either way, so o should state the expected result: it reads as "ok: ..." or
// "FALHOU: ...".
void Conferir(bool condicao, const std::string& o) {
    if (!condicao)
        Falhar(o);
    Ok(o);
}

int DpiDaTela() {
    HDC tela = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(tela, LOGPIXELSY);
    ::ReleaseDC(nullptr, tela);
    return dpi;
}

// As posições e os tamanhos da janela principal, em pixels de 96 dpi escalados
// para o dpi dado (com um de folga, do arredondamento). A largura da área cliente
// só no dpi da tela: num WM_DPICHANGED de teste a moldura é a da tela.
void ConferirGeometria(HWND principal, int dpi, bool tela = true) {
    // MulDiv rounds to the nearest pixel: 145 at 144 dpi is 217.5 and becomes 218.
    auto e = [dpi](int px) { return ::MulDiv(px, dpi, 96); };
    // One pixel either way, so a program that truncates to 217 where this rounds to 218 still
    // passes.
    auto perto = [](LONG a, int b) { return a >= b - 1 && a <= b + 1; };
    RECT c{};
    ::GetClientRect(principal, &c);
    const std::string aDpi = " a " + IntToStr(dpi) + " dpi";
    if (tela)
        Conferir(perto(c.right, e(349)), "área cliente com 349 px de largura" + aDpi);
    struct TPosicao {
        int id, x, y, largura, altura; // altura 0: a da lista aberta não conta
    };
    // Each row is id, x, y, width and height at 96 dpi, relative to the client area. At 144 dpi
    // Definir is expected at x = 239, 134 px wide.
    const TPosicao posicoes[] = {
        {ids::Interface, 8, 27, 145, 0},   {ids::Definir, 159, 25, 89, 25},
        {ids::AbrirCfg, 254, 25, 75, 25},  {ids::Ativar, 159, 56, 89, 25},
        {ids::ObterPeso, 254, 56, 75, 25}, {ids::Desativar, 159, 87, 89, 25},
        {ids::Visor, 8, 56, 145, 25},
    };
    for (const TPosicao& p : posicoes) {
        // The rectangle arrives in screen coordinates; mapping it as two points makes it relative
        // to the client area, like the table.
        RECT r{};
        HWND h = ::GetDlgItem(principal, p.id);
        ::GetWindowRect(h, &r);
        ::MapWindowPoints(nullptr, principal, reinterpret_cast<POINT*>(&r), 2);
        Conferir(perto(r.left, e(p.x)) && perto(r.top, e(p.y)) &&
                     perto(r.right - r.left, e(p.largura)) &&
                     (p.altura == 0 || perto(r.bottom - r.top, e(p.altura))),
                 "\"" + Texto(h) + "\" no lugar" + aDpi);
    }
}

// O peso do visor no formato "00.000" (o separador é o do Windows).
bool PesoNoVisor(const std::string& visor) {
    // The whole text has to match: "01,250" passes, while "1,250" and the initial "Panel1" do not.
    return std::regex_match(visor, std::regex("[0-9]{2}[.,][0-9]{3}"));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        Falhar("uso: dirigir_janela.exe ZELQ_EXE PASTA_DAS_IMAGENS pcscale|serial|sem-dll "
               "[PASTA_ATUAL]");
    const std::string exe = argv[1], pasta = argv[2], cenario = argv[3];
    const std::wstring pastaAtual = argc == 5 ? Largo(argv[4]) : L"";

    // Taken before the process is created, so the figure printed below includes its start-up.
    const auto partida = std::chrono::steady_clock::now();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to the command line, so it lives in a mutable string; the quotes
    // keep a path with spaces in one piece.
    std::wstring linha = L"\"" + Largo(exe) + L"\"";
    // With no PASTA_ATUAL the null directory makes the child inherit the driver's own.
    if (!::CreateProcessW(nullptr, linha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          pastaAtual.empty() ? nullptr : pastaAtual.c_str(), &si, &pi))
        Falhar("não abriu " + exe);
    gProcesso = pi.dwProcessId;

    HWND principal = EsperarJanela("ZelqFMain", "Testador de Balanças ZELQ");
    // Só a figura, sem limite: a máquina é dividida.
    const auto abriu = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - partida);
    Ok("a janela \"Testador de Balanças ZELQ\" abriu em " +
       IntToStr(static_cast<int64_t>(abriu.count())) + " ms");
    const std::pair<int, const char*> legendas[] = {
        {ids::RotuloInterface, "Interface com balança"},
        {ids::Definir, "Definir"},
        {ids::AbrirCfg, "Abrir CFG"},
        {ids::Ativar, "Ativar Leitura"},
        {ids::ObterPeso, "Obter Peso"},
        {ids::Desativar, "Desativar Leitura"},
        {ids::Visor, "Panel1"},
    };
    for (auto [id, legenda] : legendas)
        Conferir(Texto(::GetDlgItem(principal, id)) == legenda,
                 std::string("controle \"") + legenda + "\"");
    const int dpi = DpiDaTela();
    ConferirGeometria(principal, dpi);
    // Levada a um monitor de outro dpi (o WM_DPICHANGED que o Windows manda), e de
    // volta: cada controle no dpi novo.
    const auto mudarDpi = [principal](int de, int para) {
        // Builds the rectangle that goes with the message: the top left corner stays and the size
        // is scaled, so 400 px at 96 dpi become 600 at 144.
        RECT r{};
        ::GetWindowRect(principal, &r);
        r.right = r.left + ::MulDiv(r.right - r.left, para, de);
        r.bottom = r.top + ::MulDiv(r.bottom - r.top, para, de);
        ::SendMessageW(principal, WM_DPICHANGED, MAKEWPARAM(para, para),
                       reinterpret_cast<LPARAM>(&r));
    };
    // Any dpi other than the screen's will do, so 144 is used unless the screen is not at 96.
    const int outro = dpi == 96 ? 144 : 96;
    mudarDpi(dpi, outro);
    ConferirGeometria(principal, outro, false);
    // Sent, not posted, so the window procedure has handled the change before the geometry is
    // measured again.
    mudarDpi(outro, dpi);
    ConferirGeometria(principal, dpi);
    HWND lista = ::GetDlgItem(principal, ids::Interface);
    Conferir(ItemDaLista(lista, 0) == "PcScale" && ItemDaLista(lista, 1) == "Serial" &&
                 Escolhido(lista) == "PcScale",
             "lista de interfaces: PcScale (escolhida) e Serial");
    // cbSize must be filled in or the call fails. GetFocus would not do, as it sees only the
    // calling thread's own focus.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    Conferir(
        Esperar([&] { return ::GetGUIThreadInfo(pi.dwThreadId, &gui) && gui.hwndFocus == lista; }),
        "a lista de interfaces tem o foco ao abrir");
    HWND barra = ::GetDlgItem(principal, ids::Barra);
    Conferir(Texto(barra) == "Interface não definida", "barra: Interface não definida");
    // Larga o bastante para a barra mostrar o texto inteiro.
    RECT r{};
    ::GetWindowRect(principal, &r);
    ::SetWindowPos(principal, nullptr, 20, 20, 760, r.bottom - r.top, SWP_NOZORDER);

    // Antes de definir: o aviso da interface.
    Clicar(principal, ids::AbrirCfg);
    Conferir(FecharCaixa() == "Interface com balanca não definida",
             "Abrir CFG sem interface: o aviso");

    // Index 1 is Serial, as checked above. CB_SETCURSEL sends no selection-change notification, so
    // the choice has to take effect through the Definir click.
    if (cenario == "serial")
        ::SendMessageW(lista, CB_SETCURSEL, 1, 0);
    Clicar(principal, ids::Definir);
    // rfind with position 0 tests only the start of the text, so the box may say more after this
    // sentence.
    Conferir(FecharCaixa().rfind("Interface com balança definida com sucesso!", 0) == 0,
             "Definir: definida com sucesso");

    if (cenario == "sem-dll") {
        // One click brings two boxes, and they must be closed in this order: the library's
        // warning, then the activation failure.
        Clicar(principal, ids::Ativar);
        Conferir(FecharCaixa() == "PcScale.dll (dll da balança) não carregada.",
                 "sem a PcScale.dll na pasta do programa: não carregada");
        Conferir(FecharCaixa() ==
                     "Não foi possível ativar a leitura da balança. Verifique configurações.",
                 "Ativar Leitura: não foi possível ativar");
        // Ao fechar, a interface desliga e avisa de novo que não há biblioteca.
        ::PostMessageW(principal, WM_CLOSE, 0, 0);
        Conferir(FecharCaixa() == "PcScale.dll (dll da balança) não carregada.",
                 "fechar: o desligamento avisa que não há biblioteca");
        // A process handle is signalled when the process ends, so this waits for the real exit and
        // not just for the window to vanish.
        Conferir(::WaitForSingleObject(pi.hProcess, 20000) == WAIT_OBJECT_0,
                 "fechar a janela termina o zelq.exe");
        return 0;
    }
    if (cenario == "pcscale") {
        // A janela da biblioteca simulada, filha da do ZELQ.
        Clicar(principal, ids::AbrirCfg);
        HWND sim = EsperarJanela("ZelqPcScaleSimulador", "PcScale (simulador)");
        // A top-level dialog has an owner and not a parent, hence GW_OWNER.
        Conferir(::GetWindow(sim, GW_OWNER) == principal,
                 "a janela da PcScale.dll é da janela principal");
        Fotografar(sim, pasta + "\\pcscale-configuracao.bmp");
        ::PostMessageW(sim, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        Esperar([&] { return !::IsWindow(sim); });
    } else {
        Clicar(principal, ids::AbrirCfg);
        HWND dlg = EsperarJanela("ZelqFCfgBalanca", "Configuração da balança");
        // This scenario requires a ZELQ.INI prepared beforehand with exactly these values.
        Conferir(Escolhido(::GetDlgItem(dlg, ids::Modelo)) == "Toledo" &&
                     Escolhido(::GetDlgItem(dlg, ids::Porta)) == "COM5" &&
                     Escolhido(::GetDlgItem(dlg, ids::Bps)) == "9600" &&
                     Escolhido(::GetDlgItem(dlg, ids::Bits)) == "8" &&
                     Escolhido(::GetDlgItem(dlg, ids::Paridade)) == "Nenhum" &&
                     Escolhido(::GetDlgItem(dlg, ids::Stop)) == "1",
                 "diálogo: o ZELQ.INI nas listas (Toledo, COM5, 9600 8N1)");
        Conferir(!::IsWindowEnabled(principal), "diálogo modal: a principal fica desligada");
        Fotografar(dlg, pasta + "\\serial-configuracao.bmp");
        Clicar(dlg, ids::Cancelar);
        Conferir(Esperar([&] { return !::IsWindowVisible(dlg) || !::IsWindow(dlg); }),
                 "Cancelar fecha o diálogo");
    }

    Clicar(principal, ids::Ativar);
    HWND visor = ::GetDlgItem(principal, ids::Visor);
    std::string peso;
    // Zero is skipped with either separator, so the wait ends at a real weight. peso keeps the
    // last text seen, which the message below prints whether or not the check passed.
    const bool leu = Esperar([&] {
        peso = Texto(visor);
        return PesoNoVisor(peso) && peso != "00.000" && peso != "00,000";
    });
    Conferir(leu, "o visor mostra o peso lido: " + peso);
    if (cenario == "serial") {
        // A second wait, because the first non-zero weight need not be the expected 1,25 kg.
        const bool certo = Esperar([&] {
            peso = Texto(visor);
            return peso == "01,250" || peso == "01.250";
        });
        Conferir(certo, "o visor mostra 1,25 kg do zelq-sim: " + peso);
        std::string texto;
        const bool estavel = Esperar([&] {
            texto = Texto(barra);
            // The status must open the text, while the port may come anywhere after it.
            return texto.find("Peso Estável. — Toledo") == 0 &&
                   texto.find("COM5") != std::string::npos;
        });
        Conferir(estavel, "barra: " + texto);
        Fotografar(principal, pasta + "\\serial-lendo.bmp");
        // Ctrl+T: a janela do tráfego acompanha a porta.
        ::PostMessageW(principal, WM_COMMAND, MAKEWPARAM(ids::Trafego, 1), 0);
        HWND trafego = EsperarJanela("ZelqFTrafego", "Tráfego");
        HWND linhas = ::GetDlgItem(trafego, ids::TextoDoTrafego);
        std::string registro;
        const bool chegou = Esperar([&] {
            registro = Texto(linhas);
            // A line break means that at least one line has been completed; only the first is
            // printed below.
            return registro.find("\n") != std::string::npos;
        });
        Conferir(chegou, "Tráfego: as linhas da porta aparecem: " +
                             registro.substr(0, registro.find('\r')));
        // A pausa deixa linhas de fora e diz quantas ao continuar; Limpar começa de novo.
        HWND pausar = ::GetDlgItem(trafego, ids::Pausar);
        Clicar(trafego, ids::Pausar);
        Conferir(Esperar([&] { return Texto(pausar) == "Continuar"; }), "Pausar vira Continuar");
        // The scale has to send traffic during this pause, otherwise there would be no skipped
        // lines to count.
        std::this_thread::sleep_for(700ms);
        Clicar(trafego, ids::Pausar);
        const bool contou = Esperar([&] {
            registro = Texto(linhas);
            // The stem "deixada" matches the singular and the plural, whatever the count is.
            return registro.find("deixada") != std::string::npos;
        });
        Conferir(contou && Texto(pausar) == "Pausar",
                 "Continuar diz quantas linhas ficaram de fora");
        Fotografar(trafego, pasta + "\\serial-trafego.bmp");
        // Outra linha no mesmo laço (Desativar, ZELQ.INI trocado, Ativar): o registro
        // diz, e o cabeçalho do "Salvar…" segue o do começo.
        const auto trocarLinha = [&](const char* de, const char* para) {
            Clicar(principal, ids::Desativar);
            // The INI is edited only once the bar shows that reading has stopped, so the new
            // values are in place before Ativar.
            Esperar([&] { return Texto(barra) == "Leitura desativada"; });
            TrocarNoIni(de, para);
            Clicar(principal, ids::Ativar);
        };
        trocarLinha("BPS=9600", "BPS=4800");
        const bool acompanhou = Esperar([&] {
            registro = Texto(linhas);
            // The space after COM5 keeps a port such as COM50 from matching.
            return registro.find("= acompanhando porta=COM5 ") != std::string::npos &&
                   registro.find(" linha=4800 8N1") != std::string::npos;
        });
        Conferir(acompanhou, "Tráfego: a troca da linha vira uma linha \"acompanhando\"");
        Fotografar(trafego, pasta + "\\serial-trafego-troca.bmp");
        // Restores the INI to 9600 as well, so the file ends the run with the speed it started
        // with.
        trocarLinha("BPS=4800", "BPS=9600");
        Conferir(Esperar([&] {
                     peso = Texto(visor);
                     return peso == "01,250" || peso == "01.250";
                 }),
                 "de volta a 9600 bps, o visor lê de novo: " + peso);
        Clicar(trafego, ids::Limpar);
        // The port is still being read and new lines may arrive at once, so the test looks for the
        // old pause line to be gone, not for empty text.
        const bool limpou =
            Esperar([&] { return Texto(linhas).find("pausa:") == std::string::npos; });
        Conferir(limpou, "Limpar esvazia o registro");
        ::PostMessageW(trafego, WM_CLOSE, 0, 0);
        Esperar([&] { return !::IsWindowVisible(trafego); });
    } else {
        std::string texto;
        const bool lendo = Esperar([&] {
            texto = Texto(barra);
            // Either text proves that reading is under way, as the weight may still be moving.
            return texto == "Peso Estável." || texto == "Peso Oscilando.";
        });
        Conferir(lendo, "barra: " + texto);
        Fotografar(principal, pasta + "\\pcscale-lendo.bmp");
    }

    // Enter no botão com o foco o aperta.
    HWND obterPeso = ::GetDlgItem(principal, ids::ObterPeso);
    ::PostMessageW(obterPeso, WM_KEYDOWN, VK_RETURN, 1);
    ::PostMessageW(obterPeso, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001));
    // No BM_CLICK was posted this time, so the box has to come from the Enter key.
    const std::string obtido = FecharCaixa();
    Conferir(!obtido.empty() && obtido != "0", "Enter em \"Obter Peso\": " + obtido);

    Clicar(principal, ids::Desativar);
    const bool desativada = Esperar([&] { return Texto(barra) == "Leitura desativada"; });
    Conferir(desativada, "Desativar Leitura: a barra diz Leitura desativada");

    ::PostMessageW(principal, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
        Falhar("o zelq.exe não terminou ao fechar a janela");
    // Starts at 1 so that a failed query cannot pass for a clean exit. The wait above comes first
    // because a running process would report STILL_ACTIVE.
    DWORD saida = 1;
    ::GetExitCodeProcess(pi.hProcess, &saida);
    Conferir(saida == 0, "fechar a janela termina o zelq.exe com 0");
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return 0;
}
