// As portas seriais desta máquina, para o diálogo e o "zelq-ler --portas": os
// links <config>/zelq/comN e os dispositivos que o Qt Serial Port enumera (só
// enumeração: abrir, ler e escrever é do TSerialPort). O console do kernel e
// as UARTs 8250 sem hardware ficam de fora: nunca devem receber um pedido.
#pragma once

#include "platform/ConsoleDoSistema.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelq {

struct TPortaListada {
    std::string porta;       // valor de PORTA: "COM3", "\\.\ttyUSB0", "\\.\serial/by-id/…"
    std::string dispositivo; // "/dev/ttyUSB0" (para um link, o alvo)
    std::string descricao;
    std::string fabricante;
    std::string serie;
    std::string vid, pid; // quatro dígitos hexadecimais minúsculos, ou vazio
};

std::vector<TPortaListada> ListarPortas();

// Uma UART 8250 que o kernel registrou sem hardware: /sys/class/tty/<nome>/type é 0.
bool MarcadorSemHardware(std::string_view nome, std::string_view tipo);
// Quatro dígitos hexadecimais minúsculos ("0403").
std::string IdUsb(unsigned valor);

} // namespace zelq
