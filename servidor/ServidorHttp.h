// A cola com o libmicrohttpd: uma thread por conexão (um cliente lento ou uma
// espera longa nunca atrasa os outros), os limites do servidor e a entrega de
// cada pedido às rotas.
#pragma once

#include "servidor/Escuta.h"
#include "servidor/Instantaneo.h"
#include "servidor/Rotas.h"

#include <microhttpd.h>

namespace zelq {

struct TConfiguracaoHttp {
    TEnderecoDeEscuta endereco;
    TAcesso acesso;
    unsigned conexoes = 64;
    unsigned ociosoSegundos = 30;
};

class TServidorHttp {
public:
    // Abre o soquete e começa a atender; lança EZelqErro quando não consegue.
    TServidorHttp(TConfiguracaoHttp configuracao, TInstantaneo& instantaneo);
    ~TServidorHttp();
    TServidorHttp(const TServidorHttp&) = delete;
    TServidorHttp& operator=(const TServidorHttp&) = delete;

    // O endereço com a porta de fato (a escolhida pelo sistema quando era 0).
    const TEnderecoDeEscuta& Endereco() const { return fConfiguracao.endereco; }
    // Acorda as esperas (TInstantaneo::Parar), fecha as conexões e junta as threads
    // delas. O destrutor também faz isso, em qualquer caminho de saída.
    void Parar();

private:
    static MHD_Result Atender(void* servidor, MHD_Connection* conexao, const char* caminho,
                              const char* metodo, const char* versao, const char* dados,
                              size_t* tamanhoDosDados, void** estado) noexcept;
    MHD_Result Responder(MHD_Connection* conexao, const char* caminho, const char* metodo,
                         const char* versao);

    TConfiguracaoHttp fConfiguracao;
    TInstantaneo& fInstantaneo;
    MHD_Daemon* fDaemon = nullptr;
};

} // namespace zelq
