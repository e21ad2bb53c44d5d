// O token de acesso de quem escuta além do loopback: a primeira linha de um
// arquivo que só o administrador lê, nunca um valor na linha de comando (que
// qualquer usuário da máquina vê na lista de processos).
#pragma once

#include <cstddef>
#include <string>

namespace zelq {

inline constexpr size_t TokenMinimo = 16;

// O comando que cria um token que vai bem numa URL (?token=) e num cabeçalho.
std::string ComoCriarUmToken(const std::string& arquivo);

// A primeira linha do arquivo, sem brancos em volta; lança EZelqErro quando o
// arquivo não se lê ou o token tem menos de TokenMinimo caracteres. 'deOnde' diz
// de onde veio o nome do arquivo ("--token-arquivo").
std::string LerTokenDeAcesso(const std::string& arquivo, const std::string& deOnde);

} // namespace zelq
