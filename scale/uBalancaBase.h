// Interface de balança abstrata: estado, peso e o tique de monitoração de 50 ms
// que pergunta o estado à interface concreta e corrige as casas decimais.
// Só a thread da interface usa uma interface.
#pragma once

#include "platform/Componente.h"
#include "protocol/Leitura.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zelq {

class TTimer;
class TLacoDeLeitura;

class TBalancaBase;

// Única forma de destruir uma interface: roda o desligamento (que alcança o
// DesativarLeitura concreto enquanto o objeto está inteiro) e depois apaga.
// Nunca lança: a interface é apagada mesmo quando o desligamento falha, e o erro
// vai ao relatório padrão. Responde se o desligamento correu sem erro.
bool LiberarBalanca(TBalancaBase* balanca) noexcept;
struct TDestruidorBalanca {
    void operator()(TBalancaBase* balanca) const noexcept { LiberarBalanca(balanca); }
};
using TBalancaPtr = std::unique_ptr<TBalancaBase, TDestruidorBalanca>;

class TBalancaBase : public TComponent {
public:
    // Em branco: tudo zero, falso ou vazio, sem dono; a preparação é Inicializar.
    TBalancaBase();
    ~TBalancaBase() override;

    virtual const char* ClassName() const = 0;
    virtual void Inicializar();
    virtual bool AtivarLeitura();
    virtual void DesativarLeitura();
    virtual void CarregarConfiguracoes() = 0;
    virtual void AbrirConfiguracoes() = 0;
    void ResetPesagem();

    bool Ativo() const { return fAtivo; }
    const std::string& Status() const { return fStatus; }
    const std::string& Modelo() const { return fModelo; }
    int32_t Porta() const { return fPorta; }
    int32_t BPS() const { return fBPS; }
    double Peso() const { return fPeso; } // kg depois da correção
    double Tara() const { return fTara; }
    void SetTara(double v) { fTara = v; }
    int32_t CasasDecimais() const { return fCasasDecimais; }
    void SetCasasDecimais(int32_t v) { fCasasDecimais = v; }
    // O temporizador de monitoração está ligado (diagnóstico e testes).
    bool Monitorando() const;
    // Inicializar já rodou.
    bool Inicializada() const { return fMonitora != nullptr; }
    // Lança o erro de interface não preparada quando Inicializar não rodou.
    void ExigirInicializada() const;
    // Como a interface fala com a balança agora, para a barra de estado
    // ("Toledo em COM1 (/dev/ttyUSB0), 9600 8N1"); vazio quando não há o que dizer.
    virtual std::string Descricao() const { return ""; }
    // O que a última leitura pede que o operador confira ("resposta ilegível: ...");
    // vazio quando não há o que dizer.
    virtual std::string AvisoDaLeitura() const { return ""; }
    // O laço de leitura do motor próprio, por onde a janela acompanha o tráfego;
    // nulo nas interfaces que não leem por ele.
    virtual TLacoDeLeitura* Laco() const { return nullptr; }

    // Texto padrão de um estado; para valores fora da tabela, o que recebeu.
    static std::string TextoPadraoDoStatus(TStatusBalanca status, const std::string& atual);

protected:
    // Texto do estado; para valores fora da tabela devolve o que recebeu.
    virtual std::string ObterTextoStatus(TStatusBalanca pStatusBal, const std::string& atual);
    virtual TStatusBalanca ObterStatus() = 0;
    virtual double ObterPeso() = 0;
    // O peso chega como contagem da última casa decimal (1234 = 1,234 kg) e o
    // tique o corrige; falso para quem já entrega quilos.
    virtual bool PesoEmUnidadesDaUltimaCasa() const { return true; }
    [[noreturn]] static void ErroNaoInicializada();

    bool fAtivo = false;
    std::string fModelo;
    int32_t fPorta = 0;
    int32_t fBPS = 0;
    std::string fStatus;
    double fPeso = 0;
    int32_t fCasasDecimais = 0;
    double fTara = 0;

private:
    friend bool LiberarBalanca(TBalancaBase*) noexcept;
    // Passos 1 a 5 da destruição; o 6 é o destrutor do componente.
    void Desligar();
    void MonitoraTimer();
    // Passos 2 a 4 do tique; viva diz se a interface ainda existe.
    void PassosDoTique(const std::shared_ptr<bool>& viva);
    void AjustarCasasDecimais();

    bool fDestruindo = false;
    bool fNoTimer = false;
    TTimer* fMonitora = nullptr;
    // Mensagem do erro do último tique; vazio depois de um tique bom. O mesmo
    // erro em tiques seguidos abre uma caixa só e depois fica só em Status.
    std::string fErroDoTique;
    // Um tique suspenso num laço de eventos aninhado confere isto antes de
    // tocar a interface de novo: ela pode ter sido destruída enquanto isso.
    std::shared_ptr<bool> fViva = std::make_shared<bool>(true);
};

} // namespace zelq
