// O motor do servidor: uma thread com o próprio laço de eventos que lê a balança
// uma vez atrás da outra e publica cada leitura no instantâneo. O HTTP nunca
// espera pela porta.
#pragma once

#include "platform/CapturaDeTrafego.h"
#include "platform/Interrupcao.h"
#include "servidor/Instantaneo.h"
#include "settings/OpcoesDaBalanca.h"

#include <QThread>

#include <atomic>
#include <future>
#include <string>

namespace zelq {

class TZelqBAL;

class TLeitorDaBalanca : public QThread {
public:
    // O tráfego da porta vai para o anel, que vive mais que o leitor.
    TLeitorDaBalanca(TOpcoesDaBalanca opcoes, TInstantaneo& instantaneo, TAnelDeTrafego& trafego);
    ~TLeitorDaBalanca() override;

    // Começa e espera o componente ficar pronto (ZELQ.INI lido, opções aplicadas).
    // Devolve a descrição ("Toledo em COM1, 9600 8N1") ou lança o erro do preparo.
    std::string Comecar();
    // Abandona a leitura em curso (a espera da porta acorda na hora, qualquer que
    // seja o prazo) sem esperar a thread.
    void PedirParada();
    // PedirParada, e espera a porta fechar e a thread terminar.
    void Parar();

protected:
    void run() override;

private:
    // Uma leitura (ou tentativa de abrir a porta); devolve quanto esperar até a próxima.
    int UmaLeitura(TZelqBAL& bal);
    void Publicar(TZelqBAL& bal, double peso, const std::string& resposta);
    // Registra na saída de erro cada falha da porta uma vez, e a volta dela.
    void AvisarFalha(const std::string& falha);

    TOpcoesDaBalanca fOpcoes;
    TInstantaneo& fInstantaneo;
    TAnelDeTrafego& fTrafego;
    std::promise<std::string> fPreparo;
    std::string fUltimaFalha;
    // Disparada quando Parar foi chamado: acorda a espera da porta serial.
    TInterrupcao fInterromper;
    std::atomic<bool> fParadaPedida{false};
};

} // namespace zelq
