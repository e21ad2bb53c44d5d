// Interface "Serial": a balança pelo motor de protocolos próprio (TZelqBAL),
// com a configuração de ZELQ.INI relida a cada ativação.
#pragma once

#include "protocol/ZelqBAL.h"
#include "scale/uBalancaBase.h"

#include <functional>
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
    // O componente de balança (nulo antes de Inicializar).
    TZelqBAL* ZelqBal() const { return fZelqBal; }
    // Estado de uma leitura do componente, pelos códigos exatos: 0 ou mais é
    // estável; -1 oscilando; -9 falha; -10 sobrecarga; -2 e qualquer outro
    // negativo, peso negativo.
    static TStatusBalanca StatusDaLeitura(double ultimoPesoLido);
    // Texto de um estado como esta interface o mostra.
    static std::string TextoDoStatus(TStatusBalanca status);
    // Peso da leitura em kg; 0 quando ela é um código.
    static double PesoDaLeitura(double ultimoPesoLido);
    // "Toledo em COM1 (/dev/ttyUSB0), 9600 8N1"; vazio sem leitura ligada.
    std::string Descricao() const override;
    std::string AvisoDaLeitura() const override;
    // "Toledo em COM1 (/dev/ttyUSB0), 9600 8N1": com a porta fechada (perdida, por
    // exemplo), o dispositivo a que o nome leva agora.
    static std::string DescricaoDe(const TZelqBAL& bal);

protected:
    std::string ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual) override;
    TStatusBalanca ObterStatus() override;
    double ObterPeso() override;
    // O motor já entrega quilos: 2 é 2 kg, não 2 g.
    bool PesoEmUnidadesDaUltimaCasa() const override { return false; }

private:
    void ZelqBalLePeso(double Peso, const std::string& Resposta);
    // Uma leitura com prazo de 1000 ms; um erro vira falha com a sua mensagem.
    void Ler();
    TZelqBAL& Componente() const;

    TZelqBAL* fZelqBal = nullptr; // possuído como componente
    // O que a leitura do ZELQ.INI desta ativação tem a dizer (barra de estado).
    std::vector<std::string> fAvisosDoIni;
    // Mensagem da última leitura que não pôde ser feita (erro ou porta perdida).
    std::string fFalha;
    // O ObterStatus deste tique já leu: o ObterPeso usa essa leitura.
    bool fLeuNoTique = false;
};

} // namespace zelq
