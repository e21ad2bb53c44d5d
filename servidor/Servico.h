// O zelq-servidor como serviço do sistema, que começa com a máquina, antes de
// alguém entrar, e volta sozinho depois de uma queda. No Windows é o serviço
// "ZELQServidor" do gerenciador de serviços; no Linux é a unidade do systemd
// zelq-servidor.service, e estas funções só dizem isso.
#pragma once

#include "platform/PedidoDeFim.h"

#include <functional>
#include <string>
#include <vector>

namespace zelq {

inline constexpr const char* NomeDoServico = "ZELQServidor";

// O ZELQ.INI da máquina, o que o serviço lê: %ProgramData%\ZELQ\ZELQ.INI no
// Windows, /etc/zelq/ZELQ.INI no Linux.
std::string ArquivoDaMaquina();

// O arquivo da máquina pronto para gravar: no Windows, confere o administrador e
// prepara a pasta como para o serviço; no Linux, só o caminho.
std::string ArquivoDaMaquinaParaGravar();

// Instalar e remover pedem um administrador: sem os direitos, lança dizendo o que
// fazer (std::runtime_error, como as outras recusas).
void ConferirAdministrador();
// A pasta do arquivo da máquina, gravável só por administradores e legível pelo
// serviço; quando o arquivo não existe, nasce como cópia do do usuário (quando
// este existe).
void PrepararArquivoDaMaquina(const std::string& arquivo);
// Registra o serviço (ou atualiza o registrado) com estes argumentos na linha de
// comando dele, e o inicia. Volta com ele rodando; senão lança dizendo por quê.
void InstalarServico(const std::vector<std::string>& argumentos);
// Para o serviço (esperando) e o remove.
void RemoverServico();

// O corpo de um serviço: roda até o fim ser pedido; 'pronto' avisa que começou.
// Devolve o código de saída (0: parou limpo).
using TCorpoDoServico = std::function<int(const std::function<void()>& pronto)>;
// Roda o corpo sob o gerenciador de serviços, que pede o fim por 'fim'.
int RodarComoServico(const TCorpoDoServico& corpo, TPedidoDeFim& fim);

} // namespace zelq
