// A cola com o libmicrohttpd: uma thread por conexão (um cliente lento ou uma
// espera longa nunca atrasa os outros), os limites do servidor e a entrega de
// cada pedido à tabela de rotas de quem o usa. Nada aqui sabe de balança.
#pragma once

#include "http/Escuta.h"
#include "http/Portao.h"

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace zelq {

struct TConfiguracaoHttp {
    TEnderecoDeEscuta endereco;
    TAcesso acesso;
    unsigned conexoes = 64;
    // Entre dois pedidos de uma conexão mantida (keep-alive).
    unsigned ociosoSegundos = 30;
    // Um pedido tem de chegar inteiro (linha e cabeçalhos) dentro disso, contado da
    // abertura da conexão ou da resposta anterior; quem não pede nada nesse tempo
    // também sai.
    std::chrono::milliseconds prazoDoPedido = std::chrono::seconds(10);
    // Completa cada corpo JSON antes de sair (o 503 de lotado também): o que toda
    // resposta do programa leva.
    std::function<void(std::string& corpoJson)> completarJson;
};

class TServidorHttp {
public:
    // Abre o soquete e começa a atender; lança EZelqErro quando não consegue.
    TServidorHttp(TConfiguracaoHttp configuracao, TTabelaDeRotas rotas);
    ~TServidorHttp();
    TServidorHttp(const TServidorHttp&) = delete;
    TServidorHttp& operator=(const TServidorHttp&) = delete;

    // O endereço com a porta de fato (a escolhida pelo sistema quando era 0).
    const TEnderecoDeEscuta& Endereco() const { return fConfiguracao.endereco; }
    // Dá às respostas em curso um instante para sair (quem as alimenta já deve ter
    // parado: as esperas dele acordam na hora), faz desistir as que ainda esperam,
    // fecha as conexões e junta as threads delas. O destrutor também faz isso.
    void Parar();

private:
    // Uma conexão aberta: contada por nós (o limite do libmicrohttpd só solta a vaga
    // de quem fechou depois de conferir a próxima) e vigiada enquanto um pedido chega:
    // desde a abertura, ou desde a resposta anterior numa conexão mantida.
    struct TConexao {
        MHD_socket fd = MHD_INVALID_SOCKET;
        uint64_t ordem = 0;    // ordem de chegada: as mais antigas ficam com as vagas
        bool recusada = false; // muito além do limite: o 503 saiu ao abrir
        std::optional<std::chrono::steady_clock::time_point> pedidoDesde;
    };
    static void Notificar(void* servidor, MHD_Connection* conexao, void** contexto,
                          MHD_ConnectionNotificationCode codigo) noexcept;
    // Um pedido entregue às rotas: o que a rota quer saber no fim dele.
    struct TPedidoEmCurso {
        std::function<void(bool entregue)> aoTerminar;
        bool head = false; // o corpo nunca chega a quem pediu
    };
    static void PedidoCompleto(void* servidor, MHD_Connection* conexao, void** estado,
                               MHD_RequestTerminationCode codigo) noexcept;
    // Esta conexão passou do limite? Contam as vivas que chegaram antes dela (e
    // ela): a que o cliente já fechou não conta, mesmo antes de a biblioteca notar.
    bool Excedente(const TConexao& c) const;
    struct TFluxo;
    static TConexao* ConexaoDe(MHD_Connection* conexao);
    // Fecha (shutdown) as conexões cujo pedido não chegou inteiro no prazo.
    void Vigiar();

    static MHD_Result Atender(void* servidor, MHD_Connection* conexao, const char* caminho,
                              const char* metodo, const char* versao, const char* dados,
                              size_t* tamanhoDosDados, void** estado) noexcept;
    MHD_Result Responder(MHD_Connection* conexao, TPedidoEmCurso& emCurso, const char* caminho,
                         const char* metodo, const char* versao);
    // Manda a resposta: o corpo (completado, se JSON) ou o fluxo.
    MHD_Result Enviar(MHD_Connection* conexao, TResposta r, bool head);
    bool Parando() const;

    TConfiguracaoHttp fConfiguracao;
    const TTabelaDeRotas fRotas;
    mutable std::mutex fTravaConexoes;
    std::condition_variable fAcordarVigia;
    std::set<TConexao*> fConexoes;
    uint64_t fChegadas = 0;
    // Pedidos entregues às rotas e ainda sem resposta enviada: o fim os espera um pouco.
    unsigned fPedidosEmCurso = 0;
    std::condition_variable fPedidoTerminou;
    bool fParando = false;  // as esperas das rotas desistem
    bool fFechando = false; // a vigia termina
    std::thread fVigia;
    MHD_Daemon* fDaemon = nullptr;
};

} // namespace zelq
