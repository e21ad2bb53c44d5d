/*
 * An interruptible wait: Disparar wakes whoever is in Esperar, and later waits return at once
 * until Rearmar. An fNativo of -1 means there is no event, and then Disparar and Rearmar do
 * nothing.
 */
#include "platform/Interrupcao.h"

#include <windows.h>

namespace zelq {

namespace {

HANDLE Evento(intptr_t nativo) {
    return reinterpret_cast<HANDLE>(nativo);
}

} // namespace

// Um evento de reset manual: disparado, fica sinalizado até quem espera rearmar.
TInterrupcao::TInterrupcao() {
    if (HANDLE e = ::CreateEventW(nullptr, TRUE, FALSE, nullptr))
        fNativo = reinterpret_cast<intptr_t>(e);
}

TInterrupcao::~TInterrupcao() {
    if (fNativo != -1)
        ::CloseHandle(Evento(fNativo));
}

void TInterrupcao::Disparar() noexcept {
    if (fNativo != -1)
        ::SetEvent(Evento(fNativo));
}

void TInterrupcao::Rearmar() noexcept {
    if (fNativo != -1)
        ::ResetEvent(Evento(fNativo));
}

bool TInterrupcao::Esperar(std::chrono::milliseconds duracao) const {
    // Without an event the wait still lasts its full time, but nothing can cut it short.
    if (fNativo == -1) {
        ::Sleep(static_cast<DWORD>(duracao.count() < 0 ? 0 : duracao.count()));
        return false;
    }
    // A negative duration becomes 0, which only polls the state.
    const DWORD ms = static_cast<DWORD>(duracao.count() < 0 ? 0 : duracao.count());
    return ::WaitForSingleObject(Evento(fNativo), ms) == WAIT_OBJECT_0;
}

} // namespace zelq
