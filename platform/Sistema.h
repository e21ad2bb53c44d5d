// O que só o sistema sabe e as unidades comuns de platform/ perguntam; uma
// implementação por sistema (posix/Sistema.cpp, win32/Sistema.cpp).
#pragma once

#include <string>

namespace zelq {

// A pasta do executável deste processo, terminada no separador.
std::string PastaDoExecutavel();

// Os caracteres que separam pastas num caminho: "/" (e "\\" no Windows).
const char* SeparadoresDeCaminho();

// A pasta de configuração do usuário (sem a troca do --ini).
std::string PastaDeConfiguracaoDoUsuario();

// O fim de linha de um arquivo de texto novo: CRLF no Windows (como o Bloco de
// Notas e o programa antigo gravavam o ZELQ.INI), LF no POSIX.
const char* FimDeLinhaDoSistema();

} // namespace zelq
