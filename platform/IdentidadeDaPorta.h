// O que diz se um nome de porta, reaberto depois de perdido, ainda leva ao mesmo
// aparelho: o adaptador USB (fabricante, produto e série) ou, sem essa
// identidade, o link COMn apontado de novo. O kernel dá o mesmo /dev/pts/N ou
// ttyUSB0 a quem vier depois: reabrir só pelo nome mandaria pedidos a outro
// programa ou a outro adaptador.
#pragma once

#include <string>

namespace zelq {

struct TIdentidadeDaPorta {
    std::string dispositivo; // o caminho real do nó
    std::string usb;         // "0403:6001 série A10K"; vazio sem USB (ou sem como saber)
    std::string link;        // o link COMn que leva ao nó, como foi feito; vazio sem link
};

// A identidade de agora do nome dado (o valor de PORTA).
TIdentidadeDaPorta IdentidadeDaPorta(const std::string& porta);
// O nó existe? No Windows, sempre (as COM são do sistema).
bool NoExiste(const std::string& dispositivo);

// Vazio quando reabrir a porta leva ao aparelho perdido; senão, o que há lá agora,
// para a barra de estado. 'noSumiu': o nó perdido deixou de existir em algum
// momento (o que aparecer no lugar é outro nó).
std::string OutroAparelho(const std::string& porta, const TIdentidadeDaPorta& perdida, bool noSumiu,
                          const TIdentidadeDaPorta& agora);

} // namespace zelq
