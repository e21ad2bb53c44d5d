// As constantes do termios que a porta e o simulador montam igual: a velocidade,
// o tamanho do byte e a paridade. Sem <termios.h> aqui: a porta fala termios2 com
// o kernel, e os dois cabeçalhos não convivem numa unidade; os valores são os
// mesmos nos dois.
#pragma once

#include "platform/ParametrosDeLinha.h"

namespace zelq {

// O BOTHER do kernel: a velocidade vai pelo número (termios2).
inline constexpr unsigned VelocidadeSemNome = 0010000;

// A constante da velocidade (B9600…), ou VelocidadeSemNome quando ela não tem nome.
unsigned ConstanteDeVelocidade(int baud);
// CS5 a CS8, para 5 a 8 bits de dados.
unsigned BitsDoTamanho(int bitsDeDados);
// PARENB, PARODD e CMSPAR da paridade (Mark e Space pelo CMSPAR).
unsigned BitsDaParidade(TZelqSerialParity paridade);
// Todos os bits que BitsDaParidade pode ligar.
unsigned MascaraDaParidade();

} // namespace zelq
