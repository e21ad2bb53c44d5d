// Interface "Serial": a balança pelo motor de protocolos próprio, por um laço de
// leitura na thread dele, com a configuração de ZELQ.INI relida a cada ativação.
// O tique do visor só olha a última leitura: a janela nunca espera a balança.
#pragma once

#include "protocol/LacoDeLeitura.h"
#include "protocol/Modelos.h"
#include "scale/uBalancaBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // Quem abre o diálogo do ZELQ.INI no "Abrir CFG": a janela (camada de cima).
    // Sem ele, "Abrir CFG" avisa que não há diálogo neste programa.
    static void DefinirDialogo(std::function<void()> abrir);

    // Nome guardado -> modelo (aparado e em maiúsculas; desconhecido = balNenhum).
    static TZelqBALModelo StrToModelo(const std::string& nome);
    // O laço de leitura (nulo antes de Inicializar).
    TLacoDeLeitura* Laco() const override { return fLaco.get(); }
    // "Toledo em COM1 (/dev/ttyUSB0), 9600 8N1"; vazio sem leitura ligada.
    std::string Descricao() const override;
    std::string AvisoDaLeitura() const override;

protected:
    std::string ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) override;
    TStatusBalanca ObterStatus() override;
    double ObterPeso() override;
    // O motor já entrega quilos: 2 é 2 kg, não 2 g.
    bool PesoEmUnidadesDaUltimaCasa() const override { return false; }

private:
    TLacoDeLeitura& Componente() const;

    std::unique_ptr<TLacoDeLeitura> fLaco;
    // O que a leitura do ZELQ.INI desta ativação tem a dizer (barra de estado).
    std::vector<std::string> fAvisosDoIni;
    // A leitura que o tique mostra; número 0 antes da primeira desta ativação.
    TLeitura fLeitura;
    // A última leitura antes desta ativação: as dela não valem mais.
    uint64_t fAntesDaAtivacao = 0;
};

} // namespace zelq
