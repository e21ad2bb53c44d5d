// Qual dos cinco protocolos uma resposta a um ENQ parece ser, pela forma do
// quadro (usada pelo "zelq-ler --detectar"). Função pura, ao lado dos
// decodificadores, e lida por eles: um modelo só é apontado quando o seu
// decodificador lê a resposta.
#pragma once

#include "protocol/Modelos.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zelq {

struct TModeloDetectado {
    TZelqBALModelo modelo;
    double peso; // como o decodificador do modelo lê a resposta (ou um código)
    // Outros modelos cujo decodificador lê esta resposta igual (uma Toledo curta e
    // uma Filizola podem ser o mesmo quadro).
    std::vector<TZelqBALModelo> lemIgual;
};

std::optional<TModeloDetectado> DetectarModelo(std::string_view resposta);

} // namespace zelq
