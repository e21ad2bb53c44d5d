#include "platform/Biblioteca.h"

#include "platform/win32/Largo.h"

#include <windows.h>

namespace zelq {

TBibliotecaDinamica::TBibliotecaDinamica(const std::string& caminho) {
    // Só o caminho dado (a pasta do programa): nunca a ordem de busca do sistema,
    // nem para as dependências da biblioteca além da pasta dela e do System32.
    fHandle = ::LoadLibraryExW(Largo(caminho).c_str(), nullptr,
                               LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

TBibliotecaDinamica::~TBibliotecaDinamica() {
    Descarregar();
}

void* TBibliotecaDinamica::Simbolo(const char* nome) const {
    return fHandle ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(fHandle), nome))
                   : nullptr;
}

void TBibliotecaDinamica::Descarregar() {
    if (fHandle) {
        ::FreeLibrary(static_cast<HMODULE>(fHandle));
        fHandle = nullptr;
    }
}

} // namespace zelq
