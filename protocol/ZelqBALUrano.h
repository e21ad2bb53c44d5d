// Protocolo Urano: ENQ e uma linha de texto "PESO: <peso> kg"; marca de
// estabilidade dois caracteres antes de "PESO", sinal logo após os dois-pontos.
#pragma once

#include "protocol/ZelqBALClass.h"

namespace zelq {

double DecodificarUrano(std::string_view resposta);

class TZelqBALUrano : public TZelqBALClass {
public:
    explicit TZelqBALUrano(TComponent* AOwner);
    // Não zera a leitura anterior antes do pedido (LeSerial zera).
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

} // namespace zelq
