// Protocolo Filizola: ENQ e um pacote com o peso, opcionalmente entre STX e
// ETX. O LePeso insiste até um peso positivo ou o fim do prazo.
#pragma once

#include "protocol/ZelqBALClass.h"

namespace zelq {

double DecodificarFilizola(std::string_view resposta);

class TZelqBALFilizola : public TZelqBALClass {
public:
    explicit TZelqBALFilizola(TComponent* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

} // namespace zelq
