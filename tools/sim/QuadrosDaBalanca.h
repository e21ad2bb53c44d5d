// O que cada modelo manda, a partir da descrição do protocolo e sem os
// decodificadores do ZELQ: um não esconde o erro do outro.
#pragma once

#include <string>

namespace zelq::sim {

enum class TEstado { Estavel, Instavel, Negativo, Sobrecarga, Mudo };

// A resposta a um pedido (o número dele muda as linhas de uma 2180 instável)
// para o modelo como no ZELQ.INI ("TOLEDO2180"); vazia na balança muda.
std::string Quadro(const std::string& modelo, double kg, TEstado estado, int pedido);

// O que uma balança manda por uma linha com a velocidade errada: bytes que não
// formam quadro nenhum (nem STX, nem ETX, nem CR, nem dígitos).
std::string Embaralhado(const std::string& quadro);

} // namespace zelq::sim
