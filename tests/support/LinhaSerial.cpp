/*
 * Reads a terminal's line settings through the Linux TCGETS2 ioctl and turns the flag bits into
 * plain fields, one TLinha per call.
 */
#include "tests/support/LinhaSerial.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zelq::teste {

TLinha LerLinha(int fd) {
    struct termios2 t {};
    ioctl(fd, TCGETS2, &t);
    TLinha l;
    // termios2 carries the speed as a plain number, so 9600 reads back as 9600 and not as a B9600
    // constant.
    l.velocidade = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        l.bits = 5;
        break;
    case CS6:
        l.bits = 6;
        break;
    case CS7:
        l.bits = 7;
        break;
    default:
        l.bits = 8;
        break;
    }
    l.paridade = t.c_cflag & PARENB;
    l.impar = t.c_cflag & PARODD;
    l.marcaOuEspaco = t.c_cflag & CMSPAR;
    l.checagem = t.c_iflag & INPCK;
    l.doisStop = t.c_cflag & CSTOPB;
    l.xonxoff = (t.c_iflag & IXON) && (t.c_iflag & IXOFF);
    l.xon = t.c_cc[VSTART];
    l.xoff = t.c_cc[VSTOP];
    l.rtscts = t.c_cflag & CRTSCTS;
    l.cru = !(t.c_lflag & (ECHO | ICANON));
    return l;
}

} // namespace zelq::teste
