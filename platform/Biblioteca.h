// Biblioteca dinâmica carregada por caminho (dlopen), dona do seu handle.
#pragma once

#include <string>

namespace zelq {

class TBibliotecaDinamica {
public:
    // Carrega com RTLD_NOW | RTLD_LOCAL; falha deixa Handle() nulo, sem lançar.
    explicit TBibliotecaDinamica(const std::string& caminho);
    ~TBibliotecaDinamica();
    TBibliotecaDinamica(const TBibliotecaDinamica&) = delete;
    TBibliotecaDinamica& operator=(const TBibliotecaDinamica&) = delete;

    void* Handle() const { return fHandle; }
    // Procura a função exportada a cada chamada; nulo quando não existe.
    void* Simbolo(const char* nome) const;
    // Descarrega; sem biblioteca não faz nada.
    void Descarregar();

private:
    void* fHandle = nullptr;
};

} // namespace zelq
