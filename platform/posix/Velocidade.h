// A constante do termios de cada velocidade (B9600…): a porta e o simulador usam
// a mesma tabela. Sem <termios.h> aqui: a porta fala termios2 com o kernel, e os
// dois cabeçalhos não convivem numa unidade.
#pragma once

namespace zelq {

// O BOTHER do kernel: a velocidade vai pelo número (termios2).
inline constexpr unsigned VelocidadeSemNome = 0010000;

// A constante da velocidade, ou VelocidadeSemNome quando ela não tem nome.
unsigned ConstanteDeVelocidade(int baud);

} // namespace zelq
