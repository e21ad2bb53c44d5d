// Componente de balança: dono do dispositivo serial, do driver do modelo atual
// e do temporizador de monitoração. Toda leitura fica em UltimoPesoLido e
// UltimaResposta e é avisada por OnLePeso. Uma thread é dona do componente (a do
// laço de leitura, nas frentes) e só ela o usa. O temporizador de monitoração só
// conta no laço de eventos da janela, e só para um componente nascido nela; na
// thread do laço de leitura ele nunca arma, e quem ouve a balança chama o passo
// da monitoração.
#pragma once

#include "platform/Componente.h"
#include "platform/IdentidadeDaPorta.h"
#include "platform/Pausa.h"
#include "protocol/CicloDePedido.h"
#include "protocol/Modelos.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zelq {

class TTimer;
class TZelqDevice;
class TZelqBALClass;

// Evento de leitura: (Peso ou código de leitura, resposta bruta da balança).
using TZelqBALLePeso = std::function<void(double Peso, const std::string& Resposta)>;

enum class TZelqAboutInfo : uint8_t { ZelqAbout };

class TZelqComponent : public TComponent {
public:
    using TComponent::TComponent;
    TZelqAboutInfo AboutZelq() const { return TZelqAboutInfo::ZelqAbout; }
    void SetAboutZelq(TZelqAboutInfo) {}
};

// Limite de linha dos protocolos por linhas: muito acima de qualquer quadro real,
// para que uma balança que nunca manda CR não prenda a leitura para sempre.
inline constexpr int MaxLinhaBalanca = 1024;
// O prazo de cada LeSerial da monitoração (o que a balança manda sozinha).
inline constexpr std::chrono::milliseconds TempoDaMonitoracao{500};
// Uma porta perdida é fechada e aberta de novo no máximo uma vez a cada tanto.
inline constexpr std::chrono::seconds IntervaloDeReabertura{1};

class TZelqBAL : public TZelqComponent {
public:
    explicit TZelqBAL(TComponent* AOwner);
    ~TZelqBAL() override;

    TZelqBALModelo Modelo() const { return fsModelo; }
    // Troca o driver; recusa com o componente ativo (a não ser o mesmo modelo).
    void SetModelo(TZelqBALModelo valor);
    const std::string& Porta() const;
    void SetPorta(const std::string& valor);
    int32_t Intervalo() const { return fsIntervalo; } // ms
    void SetIntervalo(int32_t V) { AplicarIntervalo(V); }
    bool MonitorarBalanca() const { return fsMonitorarBalanca; }
    void SetMonitorarBalanca(bool v);
    TZelqDevice* Device() const { return fsDevice; }
    // A espera depois de cada pedido; a adaptativa vale nos modelos cujas
    // respostas têm fim conhecido (Toledo e Filizola), os outros ficam na fixa.
    TPausaDoPedido PausaDoPedido() const { return fsPausa; }
    void SetPausaDoPedido(TPausaDoPedido pausa);
    const TZelqBALLePeso& OnLePeso() const { return fsOnLePeso; }
    void SetOnLePeso(TZelqBALLePeso evento) { fsOnLePeso = std::move(evento); }
    double UltimoPesoLido() const;
    const std::string& UltimaResposta() const;
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool v) { v ? Ativar() : Desativar(); }
    TZelqBALClass* BAL() const { return fsBAL.get(); }
    const std::string& ModeloStr() const;
    // O temporizador de monitoração está rodando (diagnóstico e testes).
    bool Monitorando() const;
    // Porta perdida (dispositivo retirado, outro lado fechado) ou que não reabriu:
    // a mensagem do erro; vazio com a porta boa. Enquanto não está vazio, cada
    // leitura é -9 sem tocar a porta, e no máximo uma vez por segundo a porta é
    // fechada e aberta de novo pelo nome (COMn segue o link outra vez). Um LePeso
    // espera a próxima tentativa em vez de voltar na hora, como uma balança muda.
    // A reabertura só volta ao aparelho perdido: o mesmo adaptador USB ou, sem essa
    // identidade, o nó que o link COMn aponta de novo; outro nó no mesmo lugar
    // fica na falha, que diz o que há lá.
    const std::string& FalhaDaPorta() const { return fsFalhaPorta; }

    void Ativar();
    void Desativar();
    // Fecha a porta que caiu de um jeito que a reabertura não cobre, lembrando o
    // aparelho: o próximo Ativar só a abre se leva a ele (senão lança, dizendo o
    // que há no lugar). Um Desativar esquece.
    void FecharAposQueda();
    // Uma leitura pelo driver atual; restaura ativação e monitoração em todo caso.
    double LePeso(int MillisecTimeOut);
    // Um passo da monitoração, sem o temporizador: com bytes à espera na porta, os
    // decodifica e dispara o evento; com a porta perdida, a perda vira uma leitura
    // -9 uma vez e a reabertura segue. Quem ouve num laço próprio (o zelq-ler) o
    // chama a cada Intervalo.
    void Ouvir();

protected:
    virtual void LeSerialTimer();

private:
    void AplicarIntervalo(int32_t V);
    bool DeveMonitorar() const;
    // Verdadeiro quando a porta serve para ler; senão tenta reabri-la, esperando
    // pela hora da próxima tentativa no máximo o tempo dado.
    bool PortaDisponivel(std::chrono::milliseconds esperaMaxima);
    // Registra a perda que a porta acusou durante a última operação.
    void NotarPerda();
    // Vazio quando o nome leva ao aparelho perdido (ou a nada); senão, o que há lá.
    std::string OutroAparelhoNoLugar();
    // Abre (abrir) só se o nome leva ao aparelho perdido: conferido antes, para não
    // abrir o de outro programa, e de novo com o nó aberto (fechar, se é outro).
    // Devolve o que há no lugar; vazio quando abriu.
    std::string AbrirNoAparelhoPerdido(const std::function<void()>& abrir,
                                       const std::function<void()>& fechar);
    // Fecha a porta sem esquecer o aparelho perdido (Desativar esquece).
    void FecharPorta();
    // O aparelho que acabou de abrir passa a ser o que a reabertura procura.
    void AnotarAberta();
    void AvisarLeitura();

    TZelqDevice* fsDevice;
    TTimer* fsTimer;
    bool fsAtivo = false;
    TZelqBALModelo fsModelo = TZelqBALModelo::balNenhum;
    TPausaDoPedido fsPausa = TPausaDoPedido::Fixa;
    std::unique_ptr<TZelqBALClass> fsBAL;
    TZelqBALLePeso fsOnLePeso;
    bool fsMonitorarBalanca = false;
    int32_t fsIntervalo = 200;
    std::string fsFalhaPorta;
    std::string fsDispositivoPerdido; // o dispositivo aberto quando a porta se perdeu
    // O aparelho aberto: a reabertura só volta a ele (IdentidadeDaPorta.h).
    TIdentidadeDaPorta fsIdentidade;
    bool fsNoSumiu = false;          // o nó perdido deixou de existir desde a perda
    bool fsReabrirSoNoMesmo = false; // depois de FecharAposQueda
    TRelogio::time_point fsProximaTentativa{};
};

} // namespace zelq
