// O que o servidor pede aos soquetes do sistema, num lugar só: abrir a escuta,
// ler um endereço, saber se o cliente foi embora, recusar e derrubar uma conexão
// e baixar a prioridade das threads das conexões. Uma implementação por sistema
// (posix/Soquete.cpp, win32/Soquete.cpp).
#pragma once

#include "http/Escuta.h"

#include <microhttpd.h>

#include <optional>
#include <string>
#include <vector>

namespace zelq {

using TSoquete = MHD_socket;

// Antes de qualquer soquete (o WSAStartup do Windows); nada no POSIX.
void PrepararSoquetes();

// Um endereço IPv4 ("127.0.0.1") ou IPv6 ("::1") válido: se é de loopback; vazio
// quando o texto não é um endereço.
std::optional<bool> LoopbackDoIPv4(const std::string& endereco);
std::optional<bool> LoopbackDoIPv6(const std::string& endereco);

// Os nomes por que esta máquina é chamada na rede, em minúsculas: o dela, o mesmo
// com ".local" (mDNS) e o nome completo que o sistema conhece, quando há.
std::vector<std::string> NomesDestaMaquina();

// Soquete TCP escutando no endereço (a porta escolhida volta em endereco.porta);
// lança EZelqErro com o motivo ("endereço já em uso"...).
TSoquete AbrirEscuta(TEnderecoDeEscuta& endereco);

// Fecha o soquete (a escuta que ninguém mais usa).
void FecharSoquete(TSoquete soquete);

// O cliente fechou (ou a conexão caiu): quem espera por ele pode desistir.
bool ClienteFoiEmbora(TSoquete soquete);
// Manda o que couber sem esperar e fecha a escrita (o 503 de uma conexão a mais).
void RecusarSemEsperar(TSoquete soquete, const std::string& resposta);
// Fecha a conexão nos dois sentidos; o libmicrohttpd vê o fim e a encerra.
void Derrubar(TSoquete soquete);
// As threads das conexões cedem a vez à leitura da balança. Uma vez por thread;
// sem permissão, fica como está.
void CederAVezALeitura();

} // namespace zelq
