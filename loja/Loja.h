// O que a loja sabe de cada caixa, a partir das mensagens que as balanças publicam
// no broker (<prefixo>/<loja>/<caixa>/leitura, estado, saude, item): o estado em
// palavras, o peso como a balança mostra, a idade da última notícia, as falhas e
// os itens da última hora, e os pesos dos últimos 10 minutos. Tudo com limite: um
// ponto por segundo, as últimas 50 mudanças, e o caixa sumido há 24 h é esquecido.
//
// Nada aqui confia na mensagem: o que não é JSON, é grande demais ou vem de um
// nome que não é de caixa fica de fora.
#pragma once

#include "platform/Json.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zelq {

using TInstante = std::chrono::system_clock::time_point;

namespace loja {
inline constexpr auto JanelaDoGrafico = std::chrono::minutes(10);
inline constexpr auto JanelaDaHora = std::chrono::hours(1);
inline constexpr auto Esquecer = std::chrono::hours(24);
inline constexpr size_t MudancasGuardadas = 50;
inline constexpr size_t ItensGuardados = 1000;  // na última hora
inline constexpr size_t FalhasGuardadas = 3600; // idem: uma por segundo, em média
inline constexpr size_t CaixasNoMaximo = 2000;  // nomes novos além disso ficam de fora
// Uma mensagem do zelq-servidor tem centenas de bytes; além disso fica de fora (e
// um texto guardado de uma delas, como o status, tem no máximo TextoNoMaximo).
inline constexpr size_t MensagemNoMaximo = 16 * 1024;
inline constexpr size_t TextoNoMaximo = 200;
// Sem mensagem por tantos intervalos do caixa, ele está atrasado.
inline constexpr int IntervalosDeAtraso = 3;
} // namespace loja

struct TMudancaDeEstado {
    TInstante quando;
    std::string de, para;
};

// A conexão do zelq-loja com o broker, para a página dizer quando está sem ele.
struct TEstadoDoBroker {
    std::string servidor;
    bool conectado = false;
    std::string erro;
};

struct TItemVendido {
    TInstante quando;
    double kg = 0;
    int64_t leitura = 0;
};

struct TPontoDoPeso {
    int64_t segundo = 0; // desde a época, em UTC
    double kg = 0;       // NaN quando a balança não dava peso (oscilando, falha)
    uint64_t versao = 0;
};

struct TCaixa {
    enum class TPresenca : uint8_t { Desconhecida, Online, Offline };
    TPresenca presenca = TPresenca::Desconhecida;
    bool temLeitura = false;
    double lido = 0;        // o "peso" da mensagem (negativo nos estados sem peso)
    std::string estadoLido; // "sbEstavel", "sbFalha"…
    std::string status;     // o texto da balança
    std::string modelo, lidoEm;
    int64_t numeroDaLeitura = 0;
    std::optional<bool> portaAberta;
    int intervaloS = 10;
    std::string saude; // o objeto JSON como chegou
    TInstante criadoEm;
    std::optional<TInstante> ultimaNoticia, ultimaLeitura;
    std::string estado; // a palavra de agora ("Estável", "Desligado"…)
    bool atrasado = false;
    std::deque<TPontoDoPeso> pontos;
    std::deque<TMudancaDeEstado> mudancas;
    std::deque<TInstante> falhas;
    std::deque<TItemVendido> itens;
    uint64_t versao = 0;

    TInstante Noticia() const { return ultimaNoticia.value_or(criadoEm); }
};

// "01,250 kg" (vírgula sempre, como o visor); "--,--- kg" sem peso.
std::string PesoComoNoVisor(double lido);

class TLoja {
public:
    // O nível de tópico de antes do caixa ("zelq/loja-07/"), e o intervalo que vale
    // para um caixa cuja saúde ainda não disse o dele.
    TLoja(std::string nome, std::string prefixoDosTopicos, int intervaloPadraoS = 10);

    // Uma mensagem do broker; retida: guardada pelo broker (a hora dela é a de
    // lido_em, quando há).
    void Receber(std::string_view topico, std::string_view corpo, bool retida, TInstante agora);
    // O tempo passa: atrasos, pontos e itens velhos, caixas esquecidos.
    void Vigiar(TInstante agora);
    void DefinirBroker(TEstadoDoBroker broker);
    // O programa vai parar: quem espera mudanças acorda.
    void Parar();

    // GET /api/caixas: todos, os problemas primeiro.
    std::string CaixasEmJson(TInstante agora) const;
    // O detalhe de um caixa (saúde, mudanças, itens da última hora); nada quando não há.
    std::optional<std::string> CaixaEmJson(const std::string& nome, TInstante agora) const;

    // Para o fluxo de eventos: o que mudou depois do cursor, como JSON de um evento
    // (todos os caixas na primeira vez ou quando algum foi esquecido), esperando até
    // o prazo; vazio no prazo, nada quando a loja parou.
    struct TCursor {
        uint64_t versao = 0;
        uint64_t geracao = UINT64_MAX; // nenhuma: a primeira vez manda tudo
    };
    std::optional<std::string> Esperar(TCursor& cursor, std::chrono::steady_clock::time_point prazo,
                                       const std::function<bool()>& desistir);

    size_t Quantos() const;
    const std::string& Nome() const { return fNome; }

private:
    TCaixa* CaixaPara(const std::string& nome, TInstante agora);
    // A palavra do estado (a mudança guardada quando registrar), o atraso e os limites.
    void Atualizar(TCaixa& c, TInstante agora, bool registrar);
    void Aparar(TCaixa& c, TInstante agora) const;
    TObjetoJson Resumo(const TCaixa& c, const std::string& nome, TInstante agora,
                       uint64_t pontosDepois) const;
    std::string Evento(const TCursor& desde, TInstante agora) const;
    // O que todo JSON da loja leva na frente: o nome, a hora e o broker.
    TObjetoJson Cabecalho(TInstante agora) const;

    const std::string fNome, fPrefixo;
    const int fIntervaloPadraoS;
    mutable std::mutex fTrava;
    std::condition_variable fMudou;
    std::map<std::string, TCaixa> fCaixas;
    uint64_t fVersao = 0;
    uint64_t fGeracao = 0; // sobe quando um caixa é esquecido
    bool fParada = false;
    TEstadoDoBroker fBroker;
};

} // namespace zelq
