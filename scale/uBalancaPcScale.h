// Interface "PcScale": a balança pela biblioteca do fabricante (libPcScale.so,
// no Windows PcScale.dll, na pasta do programa), carregada em Inicializar e
// descarregada na destruição.
#pragma once

#include "scale/uBalancaBase.h"

#include <cstdint>
#include <memory>

namespace zelq {

class TBibliotecaDinamica;

class TBalancaPcScale : public TBalancaBase {
public:
    static constexpr const char* NomeClasse = "TBalancaPcScale";
    // Nome do arquivo da biblioteca na pasta do programa.
#ifdef _WIN32
    static constexpr const char* ArquivoBiblioteca = "PcScale.dll";
#else
    static constexpr const char* ArquivoBiblioteca = "libPcScale.so";
#endif

    TBalancaPcScale();
    ~TBalancaPcScale() override;
    const char* ClassName() const override {
        return NomeClasse;
    }

    void Inicializar() override;
    bool AtivarLeitura() override;
    void DesativarLeitura() override;
    void CarregarConfiguracoes() override;
    void AbrirConfiguracoes() override;

    // Handle da biblioteca; 0 quando não carregou.
    uintptr_t fDllHandle() const;

protected:
    TStatusBalanca ObterStatus() override;
    double ObterPeso() override;

private:
    void ExibirErroDll();
    double LerInformacaoDll(int32_t a, int32_t b);
    // Mostra o aviso e responde falso quando a biblioteca não carregou.
    bool Carregada();
    // Diz numa caixa quais das sete funções a biblioteca carregada não exporta
    // (e as que ela exporta só com o nome decorado do stdcall).
    void ConferirFuncoes();
    template <class F> F Funcao(const char* nome) const;

    std::unique_ptr<TBibliotecaDinamica> fDll;
};

} // namespace zelq
