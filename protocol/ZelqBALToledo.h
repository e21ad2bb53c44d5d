// Protocolo Toledo: ENQ e um pacote, quadro curto (peso entre STX e ETX/CR) ou
// longo (> 20 bytes: peso nos bytes 3 a 8, status no byte 9).
#pragma once

#include "protocol/ZelqBALClass.h"

namespace zelq {

// Resposta -> peso em kg ou código de leitura.
double DecodificarToledo(std::string_view resposta);

class TZelqBALToledo : public TZelqBALClass {
public:
    explicit TZelqBALToledo(TComponent* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

} // namespace zelq
