// O diário do zelq-servidor: uma linha por acontecimento, para quem administra a
// máquina. Vai sempre para a saída de erro (o diário do systemd, quando roda como
// serviço); como serviço do Windows, também para o Visualizador de Eventos.
#pragma once

#include <string>

namespace zelq {

enum class TGravidade { Informacao, Aviso, Erro };

// Quem recebe cada linha além da saída de erro. Chamado de qualquer thread, com a
// linha inteira (sem o nome do programa); não pode lançar.
using TSaidaDoDiario = void (*)(TGravidade, const std::string&);

void Registrar(const std::string& linha, TGravidade gravidade = TGravidade::Informacao);
// Instalada antes das threads e desfeita (nullptr) depois delas.
void DefinirSaidaDoDiario(TSaidaDoDiario saida);

} // namespace zelq
