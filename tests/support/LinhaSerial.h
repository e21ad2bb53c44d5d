// Leitura, pelo descritor do mestre, dos parâmetros de linha que a porta aplicou
// (num pseudo-terminal o mestre enxerga o termios do escravo).
#pragma once

#include <cstdint>

namespace zelq::teste {

struct TLinha {
    uint32_t velocidade = 0;
    int bits = 0;
    bool paridade = false, impar = false, marcaOuEspaco = false, checagem = false;
    bool doisStop = false;
    bool xonxoff = false;
    int xon = 0, xoff = 0;
    bool rtscts = false;
    bool cru = false; // sem eco, sem modo canônico
};

TLinha LerLinha(int fd);

} // namespace zelq::teste
