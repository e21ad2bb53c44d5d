/*
 * Maps a line's speed, data bits and parity to the kernel's termios flag bits by plain lookups
 * that keep no state.
 */
#include "platform/posix/Termios.h"

#include <asm/termbits.h>

namespace zelq {

// The header repeats BOTHER as a bare number; this stops the build if the two ever differ.
static_assert(BOTHER == VelocidadeSemNome);

unsigned ConstanteDeVelocidade(int baud) {
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1152000:
        return B1152000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    case 2500000:
        return B2500000;
    case 3000000:
        return B3000000;
    case 3500000:
        return B3500000;
    case 4000000:
        return B4000000;
    default:
        return BOTHER;
    }
}

unsigned BitsDoTamanho(int bitsDeDados) {
    static constexpr unsigned Tamanhos[] = {CS5, CS6, CS7, CS8};
    // Out-of-range sizes clamp: 4 takes index 0 (CS5), 7 takes 7 - 5 = 2 (CS7), 9 takes index 3
    // (CS8).
    return Tamanhos[bitsDeDados < 5 ? 0 : bitsDeDados > 8 ? 3 : bitsDeDados - 5];
}

unsigned BitsDaParidade(TZelqSerialParity paridade) {
    switch (paridade) {
    case TZelqSerialParity::pOdd:
        return PARENB | PARODD;
    case TZelqSerialParity::pEven:
        return PARENB;
    case TZelqSerialParity::pMark:
        // CMSPAR holds the parity bit constant, and PARODD then picks its level: set for mark,
        // clear for space.
        return PARENB | CMSPAR | PARODD;
    case TZelqSerialParity::pSpace:
        return PARENB | CMSPAR;
    case TZelqSerialParity::pNone:
        break;
    }
    return 0;
}

unsigned MascaraDaParidade() {
    // Clear these before applying a new parity; otherwise going from odd to even would leave
    // PARODD set.
    return PARENB | PARODD | CMSPAR;
}

} // namespace zelq
