/*
 * Implements timers as WM_TIMER messages to one hidden message-only window, shared through
 * gRegistro. Each counter enters itself in the map under its own id, and the window procedure
 * finds it again by that id, so a message for a counter that is gone finds nothing and is dropped.
 * Arming or deleting can also be put off to a later turn of the message loop by posting to the
 * same window. None of this is locked, so it belongs to a single thread.
 */
#include "app/win32/TemporizadorWin32.h"

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

namespace zelq {

namespace {

constexpr UINT MsgArmarNoLaco = WM_APP + 1;
constexpr UINT MsgRecolher = WM_APP + 2;

class TContadorWin32;

// Os contadores vivos pelo id do SetTimer, e a janela que recebe os WM_TIMER.
struct TRegistro {
    HWND janela = nullptr;
    // Ids count up and are not given back, so a late message cannot reach a newer counter by
    // mistake.
    UINT_PTR proximo = 1;
    std::map<UINT_PTR, TContadorWin32*> vivos;
    // Destruídos de dentro do próprio disparo: saem quando o laço voltar.
    std::vector<TContadorWin32*> lixo;
} gRegistro;

LRESULT CALLBACK ProcedimentoDoRelogio(HWND, UINT, WPARAM, LPARAM);

HWND JanelaDoRelogio() {
    if (!gRegistro.janela) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ProcedimentoDoRelogio;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZelqRelogio";
        ::RegisterClassW(&wc);
        gRegistro.janela = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                             nullptr, wc.hInstance, nullptr);
    }
    return gRegistro.janela;
}

class TContadorWin32 final : public IContadorDeTempo {
public:
    explicit TContadorWin32(std::function<void()> disparo)
        : fDisparo(std::move(disparo)), fId(gRegistro.proximo++) {
        gRegistro.vivos[fId] = this;
    }
    ~TContadorWin32() override {
        Parar();
        gRegistro.vivos.erase(fId);
    }

    void Armar(uint32_t ms) override {
        // Cancels an ArmarNoLaco still in the queue; its message would otherwise restart the
        // interval just set.
        fPendente = false;
        // SetTimer com o mesmo id recomeça o intervalo.
        fArmado = ::SetTimer(JanelaDoRelogio(), fId,
                             ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms, nullptr) != 0;
    }
    void Parar() override {
        fPendente = false;
        if (fArmado)
            ::KillTimer(JanelaDoRelogio(), fId);
        fArmado = false;
    }
    bool Armado() const override { return fArmado; }
    void ArmarNoLaco(uint32_t ms) override {
        fPendente = true;
        ::PostMessageW(JanelaDoRelogio(), MsgArmarNoLaco, fId, static_cast<LPARAM>(ms));
    }
    void DestruirDepois() override {
        // The std::function may still be running, so the object has to outlive this call. The loop
        // deletes it later, so the caller must no longer own it. The destructor's own Parar and
        // erase then find nothing left to do.
        Parar();
        gRegistro.vivos.erase(fId);
        gRegistro.lixo.push_back(this);
        ::PostMessageW(JanelaDoRelogio(), MsgRecolher, 0, 0);
    }

    void Disparou() {
        // KillTimer does not remove a WM_TIMER already in the queue; this test keeps a stopped
        // counter from firing.
        if (fArmado)
            fDisparo();
    }
    void ArmarSePendente(uint32_t ms) {
        if (fPendente)
            Armar(ms);
    }

private:
    std::function<void()> fDisparo;
    UINT_PTR fId;
    bool fArmado = false;
    bool fPendente = false;
};

TContadorWin32* Vivo(WPARAM id) {
    const auto it = gRegistro.vivos.find(static_cast<UINT_PTR>(id));
    return it == gRegistro.vivos.end() ? nullptr : it->second;
}

LRESULT CALLBACK ProcedimentoDoRelogio(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    // O disparo do TTimer já relata as exceções do tratador: nenhuma chega aqui.
    if (msg == WM_TIMER) {
        if (TContadorWin32* c = Vivo(w))
            c->Disparou();
        return 0;
    }
    if (msg == MsgArmarNoLaco) {
        if (TContadorWin32* c = Vivo(w))
            c->ArmarSePendente(static_cast<uint32_t>(l));
        return 0;
    }
    if (msg == MsgRecolher) {
        // The list is emptied before the deletions, so a destructor that adds to lixo does not
        // disturb the loop.
        for (TContadorWin32* c : std::exchange(gRegistro.lixo, {}))
            delete c;
        return 0;
    }
    return ::DefWindowProcW(janela, msg, w, l);
}

} // namespace

std::unique_ptr<IContadorDeTempo> TArmadorWin32::Criar(std::function<void()> disparo) {
    return std::make_unique<TContadorWin32>(std::move(disparo));
}

TArmadorWin32& ArmadorWin32() {
    static TArmadorWin32 armador;
    return armador;
}

} // namespace zelq
