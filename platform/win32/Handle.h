// Um HANDLE do Windows com dono: fecha sozinho em todo caminho de saída, e só
// muda de dono por movimento. Nulo e INVALID_HANDLE_VALUE são "nenhum".
#pragma once

#include <windows.h>

#include <utility>

namespace zelq {

class THandle {
public:
    THandle() = default;
    explicit THandle(HANDLE h) : fHandle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~THandle() {
        if (fHandle)
            ::CloseHandle(fHandle);
    }
    THandle(THandle&& outro) noexcept : fHandle(std::exchange(outro.fHandle, nullptr)) {}
    THandle& operator=(THandle&& outro) noexcept {
        if (this != &outro) {
            THandle velho(std::exchange(fHandle, std::exchange(outro.fHandle, nullptr)));
        }
        return *this;
    }

    HANDLE Get() const { return fHandle; }
    explicit operator bool() const { return fHandle != nullptr; }
    HANDLE Soltar() { return std::exchange(fHandle, nullptr); }
    // Fecha já: 0, ou o código do sistema.
    DWORD Fechar() {
        const HANDLE h = Soltar();
        return !h || ::CloseHandle(h) ? 0 : ::GetLastError();
    }

private:
    HANDLE fHandle = nullptr;
};

} // namespace zelq
