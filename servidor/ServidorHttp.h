// A cola com o libmicrohttpd: uma thread por conexão (um cliente lento ou uma
// espera longa nunca atrasa os outros), os limites do servidor e a entrega de
// cada pedido às rotas.
#pragma once

#include "platform/CapturaDeTrafego.h"
#include "servidor/Escuta.h"
#include "servidor/Instantaneo.h"
#include "servidor/Rotas.h"

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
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
};

class TServidorHttp {
public:
    // Abre o soquete e começa a atender; lança EZelqErro quando não consegue.
    // trafego: as últimas linhas do tráfego da porta, para GET /trafego.
    TServidorHttp(TConfiguracaoHttp configuracao, TInstantaneo& instantaneo,
                  const TAnelDeTrafego& trafego);
    ~TServidorHttp();
    TServidorHttp(const TServidorHttp&) = delete;
    TServidorHttp& operator=(const TServidorHttp&) = delete;

    // O endereço com a porta de fato (a escolhida pelo sistema quando era 0).
    const TEnderecoDeEscuta& Endereco() const { return fConfiguracao.endereco; }
    // Acorda as esperas (TInstantaneo::Parar), fecha as conexões e junta as threads
    // delas. O destrutor também faz isso, em qualquer caminho de saída.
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
    // Um pedido entregue às rotas: o item que ele levou fica vendido só quando a
    // resposta sai inteira (senão volta, em PedidoCompleto).
    struct TPedidoEmCurso {
        std::optional<TProximoItem> item;
        bool semCorpo = false; // HEAD: o item nunca chega a quem pediu
    };
    static void PedidoCompleto(void* servidor, MHD_Connection* conexao, void** estado,
                               MHD_RequestTerminationCode codigo) noexcept;
    // Esta conexão passou do limite? Contam as vivas que chegaram antes dela (e
    // ela): a que o cliente já fechou não conta, mesmo antes de a biblioteca notar.
    bool Excedente(const TConexao& c) const;
    static TConexao* ConexaoDe(MHD_Connection* conexao);
    // Fecha (shutdown) as conexões cujo pedido não chegou inteiro no prazo.
    void Vigiar();

    static MHD_Result Atender(void* servidor, MHD_Connection* conexao, const char* caminho,
                              const char* metodo, const char* versao, const char* dados,
                              size_t* tamanhoDosDados, void** estado) noexcept;
    MHD_Result Responder(MHD_Connection* conexao, TPedidoEmCurso& emCurso, const char* caminho,
                         const char* metodo, const char* versao);
    // Manda a resposta pronta (ou o corpo de r, com a execução, quando não há).
    MHD_Result Enviar(MHD_Connection* conexao, TResposta r, MHD_Response* resposta = nullptr);

    TConfiguracaoHttp fConfiguracao;
    TInstantaneo& fInstantaneo;
    const TAnelDeTrafego& fTrafego;
    std::mutex fTravaConexoes;
    std::condition_variable fAcordarVigia;
    std::set<TConexao*> fConexoes;
    uint64_t fChegadas = 0;
    // Pedidos entregues às rotas e ainda sem resposta enviada: o fim os espera um pouco.
    unsigned fPedidosEmCurso = 0;
    std::condition_variable fPedidoTerminou;
    bool fParando = false;
    std::thread fVigia;
    MHD_Daemon* fDaemon = nullptr;
};

} // namespace zelq
