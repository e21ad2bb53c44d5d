// As portas seriais desta máquina, para o diálogo e o "zelq-ler --portas": os
// links <config>/zelq/comN e os ttys que o sysfs mostra com um dispositivo por
// trás (só enumeração: abrir, ler e escrever é do TSerialPort). O sysfs tem tudo
// o que se mostra (o adaptador, o fabricante, a série e o VID:PID do USB) sem
// biblioteca nenhuma. O console do kernel e as UARTs 8250 sem hardware ficam de
// fora: nunca devem receber um pedido.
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

// O adaptador USB por trás de um tty ("/dev/ttyUSB0"): vid, pid, série, descrição
// e fabricante; tudo vazio sem USB. Só no POSIX: no Windows a lista já traz o USB
// de cada COM, e não há tty.
TPortaListada AparelhoUsbDoTty(const std::string& dispositivo);

// Os ttys com dispositivo de um sysfs (a raiz dada, "/sys" na máquina), em ordem
// de nome (ttyS2 antes de ttyS10), cada um com o caminho dele sob 'dev'; sem os
// consoles dados nem as UARTs sem hardware.
std::vector<TPortaListada> PortasDoSysfs(const std::string& sys, const std::string& dev,
                                         const std::vector<std::string>& consoles);

// Uma UART 8250 que o kernel registrou sem hardware: /sys/class/tty/<nome>/type é 0.
bool MarcadorSemHardware(std::string_view nome, std::string_view tipo);
// Quatro dígitos hexadecimais minúsculos ("0403").
std::string IdUsb(unsigned valor);

} // namespace zelq
