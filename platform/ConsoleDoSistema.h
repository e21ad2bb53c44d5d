// O console do kernel nunca é uma balança: numa máquina virtual, num servidor ou
// num PDV com console serial, /dev/ttyS0 (o COM1 sem link) é o próprio console.
// Abrir, reconfigurar e mandar ENQ nele estraga o console do sistema.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelq {

// Nomes em /sys/class/tty/console/active ("tty0 ttyS0\n" -> tty0, ttyS0).
std::vector<std::string> ConsolesAtivos(std::string_view conteudo);

// Os dispositivos que são console agora: /dev/console, os ativos do kernel e os
// de ZELQ_CONSOLES_EXTRAS (nomes ou caminhos separados por espaço). A variável
// existe para os testes porem um pty no papel do console; ela só acrescenta.
std::vector<std::string> DispositivosDeConsole();

// O caminho leva (seguidos os links) a um desses consoles: mesmo caminho real,
// ou o mesmo dispositivo de caracteres por outro nome.
bool EConsoleDoSistema(const std::string& caminho, const std::vector<std::string>& consoles);

} // namespace zelq
