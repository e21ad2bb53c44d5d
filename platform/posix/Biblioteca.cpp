/*
 * Loads a shared library for the life of an object; if dlopen fails, fHandle stays null and
 * Simbolo answers nullptr.
 */
#include "platform/Biblioteca.h"

#include <dlfcn.h>

namespace zelq {

TBibliotecaDinamica::TBibliotecaDinamica(const std::string& caminho)
    : fHandle(dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL)) {}

TBibliotecaDinamica::~TBibliotecaDinamica() {
    Descarregar();
}

void* TBibliotecaDinamica::Simbolo(const char* nome) const {
    return fHandle ? dlsym(fHandle, nome) : nullptr;
}

// Pointers obtained from Simbolo must not be used after this.
void TBibliotecaDinamica::Descarregar() {
    if (fHandle) {
        dlclose(fHandle);
        fHandle = nullptr;
    }
}

} // namespace zelq
