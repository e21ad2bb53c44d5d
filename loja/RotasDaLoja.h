// As rotas do zelq-loja: a página (os arquivos dentro do programa), os dados
// (GET /api/caixas, GET /api/caixa?nome=) e cada mudança pelo /eventos.
#pragma once

#include "http/Portao.h"
#include "loja/Loja.h"

namespace zelq {

// Um evento a cada tanto, no máximo: o que mudou nesse meio vai junto, e uma loja
// com centenas de caixas não faz a página desenhar mil vezes por segundo.
inline constexpr auto RitmoDosEventos = std::chrono::milliseconds(100);

TTabelaDeRotas RotasDaLoja(TLoja& loja);

} // namespace zelq
