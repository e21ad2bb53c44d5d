// O motor do servidor: o laço de leitura lê a balança uma vez atrás da outra, e
// cada leitura vai para o instantâneo. O HTTP nunca espera pela porta.
#pragma once

#include "platform/CapturaDeTrafego.h"
#include "protocol/LacoDeLeitura.h"
#include "servidor/Instantaneo.h"
#include "settings/OpcoesDaBalanca.h"

#include <memory>
#include <mutex>
#include <string>

namespace zelq {

class TLeitorDaBalanca {
public:
    // O tráfego da porta vai para o anel, que vive mais que o leitor.
    TLeitorDaBalanca(TOpcoesDaBalanca opcoes, TInstantaneo& instantaneo, TAnelDeTrafego& trafego);
    ~TLeitorDaBalanca();
    TLeitorDaBalanca(const TLeitorDaBalanca&) = delete;
    TLeitorDaBalanca& operator=(const TLeitorDaBalanca&) = delete;

    // Lê ZELQ.INI, aplica as opções e começa a ler. Devolve a descrição ("Toledo
    // em COM1, 9600 8N1") ou lança o erro do preparo (um valor recusado).
    std::string Comecar();
    // Abandona a leitura em curso (a espera da porta acorda na hora, qualquer que
    // seja o prazo) sem esperar.
    void PedirParada();
    // PedirParada, e espera a porta fechar.
    void Parar();

private:
    void Publicar(const TLeitura& l);
    // Registra na saída de erro cada falha da porta uma vez, e a volta dela.
    void AvisarFalha(const std::string& falha);

    TOpcoesDaBalanca fOpcoes;
    TInstantaneo& fInstantaneo;
    TAnelDeTrafego& fTrafego;
    std::string fUltimaFalha; // só a thread do laço
    std::unique_ptr<TLacoDeLeitura> fLaco;
};

} // namespace zelq
