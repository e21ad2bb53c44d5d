// Interface "Serial": a balança pelo motor de protocolos próprio (TZelqBAL),
// com a configuração de ZELQ.INI relida a cada ativação.
#pragma once

#include "protocol/ZelqBAL.h"
#include "scale/uBalancaBase.h"

#include <string>

namespace zelq {

class TBalancaSerial : public TBalancaBase {
public:
    static constexpr const char* NomeClasse = "TBalancaSerial";

    TBalancaSerial();
    ~TBalancaSerial() override;
    const char* ClassName() const override { return NomeClasse; }

    void Inicializar() override;
    bool AtivarLeitura() override;
    void DesativarLeitura() override;
    void CarregarConfiguracoes() override;
    void AbrirConfiguracoes() override;

    // Nome guardado -> modelo (aparado e em maiúsculas; desconhecido = balNenhum).
    static TZelqBALModelo StrToModelo(const std::string& nome);
    // O componente de balança (nulo antes de Inicializar).
    TZelqBAL* ZelqBal() const { return fZelqBal; }
    // Estado de uma leitura do componente (o mesmo mapeamento de ObterStatus).
    static TStatusBalanca StatusDaLeitura(double ultimoPesoLido);
    // Texto de um estado como esta interface o mostra.
    static std::string TextoDoStatus(TStatusBalanca status);

protected:
    std::string ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) override;
    TStatusBalanca ObterStatus() override;
    double ObterPeso() override;

private:
    void ZelqBalLePeso(double Peso, const std::string& Resposta);

    TZelqBAL* fZelqBal = nullptr; // possuído como componente
};

} // namespace zelq
