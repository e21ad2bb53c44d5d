// Interface de teste: o roteiro diz o estado e o peso; as chamadas ficam gravadas.
#pragma once

#include "scale/uBalancaBase.h"

#include <functional>
#include <string>
#include <vector>

namespace zelq::teste {

class TBalancaDupla : public TBalancaBase {
public:
    static constexpr const char* NomeClasse = "TBalancaDupla";
    const char* ClassName() const override { return NomeClasse; }

    bool AtivarLeitura() override {
        Chamadas.push_back("AtivarLeitura");
        return TBalancaBase::AtivarLeitura();
    }
    void DesativarLeitura() override {
        Chamadas.push_back("DesativarLeitura");
        if (AoDesativar)
            AoDesativar();
        TBalancaBase::DesativarLeitura();
    }
    void CarregarConfiguracoes() override { Chamadas.push_back("CarregarConfiguracoes"); }
    void AbrirConfiguracoes() override { Chamadas.push_back("AbrirConfiguracoes"); }

    TStatusBalanca StatusRoteiro = TStatusBalanca::sbEstavel;
    double PesoRoteiro = 0;
    int Tiques = 0;
    std::function<void()> AoObterStatus;
    std::function<void()> AoDesativar;
    std::vector<std::string> Chamadas;
    // Para os testes lerem o texto protegido.
    std::string Texto(TStatusBalanca s, const std::string& atual) {
        return ObterTextoStatus(s, atual);
    }

protected:
    TStatusBalanca ObterStatus() override {
        ++Tiques;
        // Cópias antes do roteiro: ele pode destruir esta interface (laço aninhado).
        const TStatusBalanca status = StatusRoteiro;
        const auto roteiro = AoObterStatus;
        if (roteiro)
            roteiro();
        return status;
    }
    double ObterPeso() override { return PesoRoteiro; }
};

} // namespace zelq::teste
