// A política do Chrome, do Edge e do Chromium que deixa as páginas de ORIGENS
// falarem com esta máquina e com a rede da loja sem perguntar ao operador
// (LocalNetworkAccessAllowedForUrls). No Windows vai ao registro da máquina; no
// Linux é um arquivo JSON do administrador, e estas funções dizem onde.
#pragma once

#include <string>
#include <vector>

namespace zelq {

// Lança EZelqErro dizendo onde fica a política quando não é este programa que a
// grava (no Linux); nada no Windows.
void ConferirPoliticaPeloPrograma();
// Acrescenta as origens à lista de cada navegador, depois das que o administrador
// já tinha, e lembra quais foram acrescentadas. Lança EZelqErro quando o registro
// recusa (sem direitos de administrador).
void GravarPoliticaDosNavegadores(const std::vector<std::string>& origens);
// Tira das listas só as que GravarPoliticaDosNavegadores acrescentou; uma lista
// que fica vazia sai inteira.
void RemoverPoliticaDosNavegadores();

} // namespace zelq
