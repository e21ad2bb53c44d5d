// Protocolo LucasTec: ENQ e quatro linhas terminadas em CR com valores
// rotulados "kg L" (líquido), "kg T" (tara) e "kg B" (bruto). Vale o peso
// quando as linhas 2 a 4 concordam.
#pragma once

#include "protocol/ZelqBALClass.h"

namespace zelq {

// Número escrito antes do rótulo (procurado sem diferença de caixa) em S:
// o último trecho separado por branco; 0 quando falta ou não converte.
double LeValor(std::string_view S, std::string_view Rotulo);
// Leitura de uma linha já sem o trecho até o STX.
double LeituraLucasTec(std::string_view S);
// A linha sem o que vem até o STX (inteira quando não há STX).
std::string_view DepoisDoSTX(std::string_view linha);

class TZelqBALLucasTec : public TZelqBALClass {
public:
    explicit TZelqBALLucasTec(TComponent* AOwner);
    double LePeso(int MillisecTimeOut) override;
    // Numa falha, UltimaResposta recebe a mensagem dela.
    void LeSerial(int MillisecTimeOut) override;
};

} // namespace zelq
