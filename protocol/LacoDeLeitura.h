// O laço de leitura: a única porta das frentes (a janela, o zelq-ler, o
// zelq-servidor) para a balança. Uma thread própria é dona do componente; ela lê
// no ritmo pedido e entrega a cada frente a mesma TLeitura, numerada. Ativar,
// desativar, reconfigurar e parar valem na hora: a espera da porta em curso
// acorda pela interrupção. Nenhuma frente fala com o dispositivo ou a porta.
#pragma once

#include "platform/CapturaDeTrafego.h"
#include "platform/Interrupcao.h"
#include "platform/Trafego.h"
#include "protocol/ConfiguracaoDaBalanca.h"
#include "protocol/Leitura.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zelq {

class TZelqBAL;

// Como a leitura ligada trabalha.
struct TModoDeLeitura {
    // Ouvir o que a balança manda sozinha (o zelq-ler --monitorar), em vez de pedir.
    bool ouvir = false;
    // Uma porta que não abre vira uma leitura que falhou, e o laço tenta de novo a
    // cada segundo (o servidor); sem isso, Ativar lança o erro da abertura.
    bool insistir = false;
    // Depois de tantas leituras o laço para de ler (fica ativo, parado).
    std::optional<uint64_t> leituras;
};

// O que as frentes mostram do laço, copiado na thread dele.
struct TEstadoDoLaco {
    bool ativo = false;
    // "Toledo em COM1 (/dev/ttyUSB0), 9600 8N1"
    std::string descricao;
    std::string modelo;
    std::string porta;
    TParametrosDeLinha linha;
    // O dispositivo aberto; vazio com a porta fechada.
    std::string dispositivo;
};

class TLacoDeLeitura {
public:
    // Na thread do laço, uma vez por leitura; não deve demorar nem lançar, nem
    // chamar os comandos do laço (eles esperam a própria thread).
    using TAoLer = std::function<void(const TLeitura&)>;

    explicit TLacoDeLeitura(TAoLer aoLer = {});
    // Para: a leitura em curso é abandonada e a porta fecha.
    ~TLacoDeLeitura();
    TLacoDeLeitura(const TLacoDeLeitura&) = delete;
    TLacoDeLeitura& operator=(const TLacoDeLeitura&) = delete;

    // Entre o começo de uma leitura e o da próxima, no mínimo (padrão 50 ms).
    void DefinirIntervalo(std::chrono::milliseconds intervalo);
    // O prazo de recepção de cada leitura (padrão 1000 ms).
    void DefinirPrazo(int ms);
    // Aplica a configuração ao componente (o erro de um valor recusado é lançado
    // aqui). Com a leitura ligada, vale na hora (mudar o modelo é recusado).
    void Configurar(const TConfiguracaoDaBalanca& cfg);
    // Abre a porta e começa a ler; o erro da abertura é lançado aqui, a não ser
    // com modo.insistir. Já ativo, só troca o modo.
    void Ativar(const TModoDeLeitura& modo = {});
    // Para de ler e fecha a porta; a leitura em curso é abandonada na hora.
    void Desativar();
    // Abandona a leitura em curso e pede o fim da thread, sem esperar.
    void PedirParada();
    // PedirParada e espera a porta fechar e a thread terminar; depois disso nada
    // mais vale.
    void Parar();

    // A última leitura (numero 0 antes da primeira).
    TLeitura Ultima() const;
    // Espera uma leitura de número maior que 'depoisDe' até o prazo; vazio no prazo
    // ou com o laço parado para de ler.
    std::optional<TLeitura> EsperarLeitura(uint64_t depoisDe,
                                           std::chrono::milliseconds prazo) const;
    TEstadoDoLaco Estado() const;
    // Os fatos do cabeçalho de uma captura da porta configurada, agora.
    TFatosDaCaptura FatosDaCaptura() const;
    // Quem recebe o tráfego da porta, na thread do laço (nulo desliga). Ao voltar,
    // o ouvinte anterior não recebe mais nada. O ouvinte não pode bloquear (nem
    // esperar uma trava que outra thread segure por mais que uma troca de
    // ponteiro: a leitura espera com ele) nem chamar os comandos do laço; e quem
    // chama DefinirOuvinte de dentro de um ouvinte trava.
    void DefinirOuvinte(IOuvinteDeTrafego* ouvinte);
    IOuvinteDeTrafego* Ouvinte() const { return fRepasse.Atual(); }

private:
    using TComando = std::function<void(TZelqBAL&)>;
    // Roda o comando na thread do laço, acordando a leitura em curso, e espera.
    void Executar(TComando comando);
    void Rodar(TZelqBAL& bal);
    // Uma leitura (ou tentativa de abrir a porta); devolve quanto esperar até a próxima.
    std::chrono::milliseconds UmaVez(TZelqBAL& bal);
    void Publicar(TZelqBAL& bal, double lido, std::string resposta, std::string falha, bool erro);
    void AtualizarEstado(TZelqBAL& bal);
    // Com um comando na fila ou a parada pedida, a leitura em curso não vale.
    bool Abandonada() const;
    std::chrono::milliseconds Intervalo() const;
    int Prazo() const;

    // Repassa o tráfego da porta à frente que ouve agora; fica ligado à porta o
    // tempo todo. Só a thread do laço entrega.
    class TRepasse : public IOuvinteDeTrafego {
    public:
        void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;
        void Definir(IOuvinteDeTrafego* ouvinte);
        IOuvinteDeTrafego* Atual() const;

    private:
        mutable std::mutex fTrava;
        std::condition_variable fEntregue;
        IOuvinteDeTrafego* fOuvinte = nullptr;
        bool fEntregando = false;
    };

    TAoLer fAoLer;
    TRepasse fRepasse;
    TInterrupcao fInterromper;
    mutable std::mutex fTrava;
    mutable std::condition_variable fMudou;
    std::deque<std::pair<TComando, std::promise<void>>> fComandos;
    bool fParar = false;
    // Só a thread do laço escreve (nos comandos, que rodam nela): o estado da
    // leitura. fFeitasNaAtivacao e fNumero mudam sob a trava, que quem espera lê.
    bool fAtivo = false;
    TModoDeLeitura fModo;
    uint64_t fFeitasNaAtivacao = 0;
    uint64_t fNumero = 0; // o da última leitura
    // Sob a trava: quem chama DefinirIntervalo e DefinirPrazo escreve, a thread
    // do laço lê a cada leitura.
    std::chrono::milliseconds fIntervalo{50};
    int fPrazo = 1000;
    // Sob a trava, escritos pela thread do laço: a última leitura (nula antes da
    // primeira; só o ponteiro troca) e o que as frentes mostram.
    TLeituraCompartilhada fUltima;
    TEstadoDoLaco fEstado;
    std::thread fThread;
};

} // namespace zelq
