// A última leitura da balança e a saúde da porta, divididas entre a thread do
// motor (que publica) e as do HTTP (que só leem ou esperam). Quem espera acorda
// a cada leitura nova e quando o servidor para. A thread da leitura monta um
// estado novo e o publica sem trava nenhuma que as do HTTP segurem (elas rodam
// com prioridade menor e podem ficar sem vez no meio de uma); uma thread própria
// acorda quem espera.
#pragma once

#include "platform/Publicacao.h"
#include "protocol/Leitura.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace zelq {

using TRelogioMonotonico = std::chrono::steady_clock;

struct TSaude {
    std::string porta, dispositivo;
    bool aberta = false;
    uint64_t leituras = 0, falhas = 0; // contadas desde o começo do servidor
    std::optional<TRelogioMonotonico::time_point> ultima;
    double pesoMinimo = 0;
};

// Por que o próximo item não veio.
enum class TFaltaDoItem : uint8_t {
    Nenhuma,
    PratoNaoEsvaziou, // desde a leitura dada nenhuma mostrou o prato vazio
    SemItemEstavel,   // esvaziou, mas a última leitura não é um item estável
    BalancaEmFalha,   // a última leitura falhou: a balança não responde
    Parando,          // o servidor está terminando
};

// O que quem espera o próximo item recebe: a leitura, ou por que não veio.
struct TProximoItem {
    TLeituraCompartilhada leitura;
    TFaltaDoItem falta = TFaltaDoItem::Nenhuma;
    std::string motivo; // BalancaEmFalha: o texto da falha
    // O último vendido antes deste item: volta a ser ele se a venda for desfeita.
    uint64_t vendidaAntes = 0;
};

class TInstantaneo {
public:
    TInstantaneo();
    ~TInstantaneo();
    TInstantaneo(const TInstantaneo&) = delete;
    TInstantaneo& operator=(const TInstantaneo&) = delete;
    // Identifica esta execução do servidor ("execucao" em toda resposta): um número
    // de leitura de outra execução não vale nesta.
    const std::string& Execucao() const { return fExecucao; }

    // Mudanças guardadas para quem ouve eventos e ficou um pouco para trás.
    static constexpr size_t MudancasGuardadas = 64;
    // Quem publica (DefinirPesoMinimo, Publicar, DefinirPorta) é uma thread de cada
    // vez: a principal antes da leitura começar, depois a da leitura.
    // Peso (kg) até o qual uma leitura estável é prato vazio, nunca um item.
    void DefinirPesoMinimo(double kg);

    // Guarda a leitura do laço (com o número que ele deu) e acorda quem espera.
    // Nunca espera por quem lê.
    void Publicar(TLeitura leitura);
    void DefinirPorta(const std::string& porta, const std::string& dispositivo, bool aberta);

    TLeituraCompartilhada Ultima() const;
    // Com a última leitura em falha, o motivo (a falha da porta, ou a porta que não
    // respondeu); nada quando a balança responde.
    std::optional<std::string> Falha() const;
    TSaude Saude() const;
    uint64_t NumeroAtual() const;

    // Espera por uma leitura estável depois da de número dado, até o prazo, até parar
    // ou até desistir() dizer sim (consultado uma vez por segundo). Devolve a mais
    // recente delas.
    TLeituraCompartilhada EsperarEstavel(uint64_t depoisDe, TRelogioMonotonico::time_point prazo,
                                         const std::function<bool()>& desistir = {}) const;
    // O próximo item da venda: a leitura mais recente, quando ela é estável, acima
    // do peso mínimo, depois da de número dado e depois de uma leitura de prato
    // vazio (estável até o mínimo, ou negativa) que veio depois daquela. Uma
    // leitura que já não é a última nunca é o item: o prato pode ter mudado.
    // Sem número, depois da última leitura dada como item (a de uma venda que a
    // página não guardou). Nunca um item já dado a outro pedido: valem os dois, o
    // número pedido e o último vendido, este visto a cada leitura (dois pedidos
    // esperando juntos levam itens diferentes). Espera como EsperarEstavel; a
    // leitura dada passa a ser a última vendida no mesmo passo.
    TProximoItem EsperarProximoItem(std::optional<uint64_t> depoisDe,
                                    TRelogioMonotonico::time_point prazo,
                                    const std::function<bool()>& desistir = {});
    // A resposta do item não chegou ao cliente: o item volta a estar disponível
    // (se nenhum outro foi vendido depois dele) e quem espera acorda.
    void DesfazerVenda(const TProximoItem& item);
    // As leituras cujo peso ou estado mudou depois do cursor (o número da última
    // entregue), esperando como acima quando ainda não há nenhuma. Avança o cursor.
    std::vector<TLeituraCompartilhada>
    EsperarMudancas(uint64_t& cursor, TRelogioMonotonico::time_point prazo,
                    const std::function<bool()>& desistir = {}) const;

    // Acorda todas as esperas, que voltam vazias daqui em diante.
    void Parar();
    bool Parado() const;

private:
    // A porta servida, trocada inteira quando muda.
    struct TPortaServida {
        std::string porta, dispositivo;
        bool aberta = false;
    };
    // O que a leitura publica de uma vez: quem lê vê tudo de uma mesma leitura.
    struct TEstado {
        TLeituraCompartilhada ultima, ultimaEstavel;
        // As últimas mudanças, trocadas inteiras quando uma entra.
        std::shared_ptr<const std::deque<TLeituraCompartilhada>> mudancas =
            std::make_shared<const std::deque<TLeituraCompartilhada>>();
        // O número da última leitura de prato vazio: a regra da venda vale por
        // mais tempo que fique entre o zero e o pedido.
        uint64_t ultimoVazio = 0;
        uint64_t numero = 0; // o da última leitura, dado pelo laço
        uint64_t leituras = 0, falhas = 0;
        std::shared_ptr<const TPortaServida> porta = std::make_shared<const TPortaServida>();
        double pesoMinimo = 0;
    };
    // A falha da última leitura, com a porta de então; nada quando ela foi feita.
    static std::optional<std::string> FalhaDe(const TEstado& estado);
    // Publica o estado de quem escreve e acorda quem espera, sem esperar ninguém.
    void PublicarEstado(TEstado estado);
    // A thread que acorda quem espera: só ela toma a trava das esperas por conta
    // de uma leitura nova.
    void Acordar();
    void Despertador();
    // Espera sob a trava até pronto(), o prazo, parar ou desistir().
    bool Esperar(std::unique_lock<std::mutex>& trava, TRelogioMonotonico::time_point prazo,
                 const std::function<bool()>& pronto, const std::function<bool()>& desistir) const;

    const std::string fExecucao;
    TPublicacao<TEstado> fEstado;
    // Só das threads do HTTP e do despertador: as esperas e a venda.
    mutable std::mutex fTrava;
    mutable std::condition_variable fNova;
    // A última leitura dada como item a um pedido com depois (ainda a caminho
    // do cliente ou já entregue).
    uint64_t fUltimaVendida = 0;
    bool fParado = false;
    // O despertador: o sinal que ainda não viu e o fim dele.
    std::atomic<bool> fAcordarPendente{false}, fFim{false};
    std::binary_semaphore fAcordar{0};
    std::thread fDespertador;
};

} // namespace zelq
