// O que a leitura precisa saber da balança, como um valor simples: o modelo, a
// porta, a linha e a pausa depois do pedido. settings/ o monta do ZELQ.INI (e
// das opções da linha de comando); o laço de leitura o aplica ao componente.
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "protocol/Modelos.h"

#include <cstdint>
#include <string>

namespace zelq {

class TZelqBAL;

// Depois do ENQ: a pausa fixa do protocolo (200 ms), ou a adaptativa, que acaba
// quando a resposta está completa.
enum class TPausaDoPedido : uint8_t { Fixa, Adaptativa };

// Os padrões são os de uma instalação nova: Toledo em COM1, 9600 8N1, pausa fixa.
struct TConfiguracaoDaBalanca {
    TZelqBALModelo modelo = TZelqBALModelo::balToledo;
    std::string porta = "COM1";
    TParametrosDeLinha linha;
    TPausaDoPedido pausa = TPausaDoPedido::Fixa;
    bool operator==(const TConfiguracaoDaBalanca&) const = default;
};

// O modelo primeiro (um driver novo volta a linha aos padrões), depois a porta,
// a linha e a pausa. Um valor que o componente recusa lança, como na ativação;
// mudar o modelo com a leitura ligada também.
void AplicarConfiguracao(const TConfiguracaoDaBalanca& cfg, TZelqBAL& bal);

} // namespace zelq
