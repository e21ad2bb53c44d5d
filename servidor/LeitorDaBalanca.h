// O motor do servidor: uma thread que lê a balança uma vez atrás da outra e
// publica cada leitura no instantâneo. O HTTP nunca espera pela porta. Sem laço de
// eventos: entre uma leitura e outra a thread espera o próprio prazo, e a parada a
// acorda na hora.
#pragma once

#include "platform/CapturaDeTrafego.h"
#include "platform/Interrupcao.h"
#include "servidor/Instantaneo.h"
#include "settings/OpcoesDaBalanca.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace zelq {

class TZelqBAL;

class TLeitorDaBalanca {
public:
    // O tráfego da porta vai para o anel, que vive mais que o leitor.
    TLeitorDaBalanca(TOpcoesDaBalanca opcoes, TInstantaneo& instantaneo, TAnelDeTrafego& trafego);
    ~TLeitorDaBalanca();
    TLeitorDaBalanca(const TLeitorDaBalanca&) = delete;
    TLeitorDaBalanca& operator=(const TLeitorDaBalanca&) = delete;

    // Começa e espera o componente ficar pronto (ZELQ.INI lido, opções aplicadas).
    // Devolve a descrição ("Toledo em COM1, 9600 8N1") ou lança o erro do preparo.
    std::string Comecar();
    // Abandona a leitura em curso (a espera da porta acorda na hora, qualquer que
    // seja o prazo) sem esperar a thread.
    void PedirParada();
    // PedirParada, e espera a porta fechar e a thread terminar.
    void Parar();

private:
    void Rodar();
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
    // Disparada quando a parada é pedida: acorda a espera da porta serial.
    TInterrupcao fInterromper;
    std::mutex fTrava;
    std::condition_variable fAcordar; // a espera entre duas leituras
    bool fParadaPedida = false;
    std::thread fThread;
};

} // namespace zelq
