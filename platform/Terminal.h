// O que as ferramentas de terminal perguntam ao sistema sobre a própria saída.
#pragma once

namespace zelq {

// A saída de erro é um terminal (e não um arquivo ou um pipe): vale mostrar progresso.
bool SaidaDeErroETerminal();

} // namespace zelq
