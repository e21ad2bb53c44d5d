// Protocolo Toledo 2180: ENQ e cinco linhas terminadas em CR; o peso são os
// seis caracteres após a crase, com ponto implícito antes do sexto. Vale o
// peso quando as linhas 3 a 5 concordam.
#pragma once

#include "protocol/ZelqBALClass.h"

namespace zelq {

// Leitura de uma linha (sem o CR): peso, ou 0 quando não converte.
double LeituraToledo2180(std::string_view linha);

class TZelqBALToledo2180 : public TZelqBALClass {
public:
    explicit TZelqBALToledo2180(TComponent* AOwner);
    double LePeso(int MillisecTimeOut) override;
    void LeSerial(int MillisecTimeOut) override;
};

} // namespace zelq
