#include "servidor/ServidorHttp.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <poll.h>

#include <cstring>
#include <memory>

namespace zelq {

namespace {

// Cabe uma linha e cabeçalhos de 8 KiB com folga; além disso o próprio
// libmicrohttpd recusa com 431.
constexpr size_t MemoriaPorConexao = 32 * 1024;
constexpr size_t PilhaPorConexao = 256 * 1024;

// O cliente fechou (ou a conexão caiu): quem espera por ele pode desistir.
bool ClienteFoiEmbora(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SoqueteDa(MHD_Connection* conexao) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

// Um cabeçalho repetido vale pelo primeiro.
void GuardarPrimeiro(std::optional<std::string>& campo, const std::string& valor) {
    if (!campo)
        campo = valor;
}

// Chamada de dentro do libmicrohttpd (C): nenhuma exceção pode passar por ele.
MHD_Result Juntar(void* destino, MHD_ValueKind, const char* chave, const char* valor) noexcept {
    try {
        static_cast<TCabecalhos*>(destino)->emplace_back(chave, valor ? valor : "");
        return MHD_YES;
    } catch (...) {
        return MHD_NO;
    }
}

// O fluxo de eventos de um cliente: o que falta mandar e até onde já mandou.
struct TFluxo {
    TFluxo(TInstantaneo& i, int soquete) : instantaneo(i), fd(soquete) {}

    TInstantaneo& instantaneo;
    int fd;
    uint64_t cursor = 0;
    std::string pendente;
    TRelogioMonotonico::time_point proximoComentario =
        TRelogioMonotonico::now() + IntervaloDoComentario;

    static ssize_t Ler(void* fluxo, uint64_t, char* destino, size_t maximo) noexcept {
        try {
            return static_cast<TFluxo*>(fluxo)->Proximo(destino, maximo);
        } catch (...) {
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
    }
    static void Liberar(void* fluxo) noexcept { delete static_cast<TFluxo*>(fluxo); }

private:
    ssize_t Proximo(char* destino, size_t maximo) {
        const auto desistir = [this] { return ClienteFoiEmbora(fd); };
        while (pendente.empty()) {
            if (instantaneo.Parado())
                return MHD_CONTENT_READER_END_OF_STREAM;
            const auto agora = TRelogioMonotonico::now();
            if (agora >= proximoComentario) {
                pendente = ": zelq\n\n";
                proximoComentario = agora + IntervaloDoComentario;
                break;
            }
            for (const TLeituraServida& l :
                 instantaneo.EsperarMudancas(cursor, proximoComentario, desistir))
                pendente += EventoDaLeitura(l, TRelogioMonotonico::now());
            if (pendente.empty() && desistir())
                return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        const size_t n = std::min(maximo, pendente.size());
        std::memcpy(destino, pendente.data(), n);
        pendente.erase(0, n);
        return static_cast<ssize_t>(n);
    }
};

} // namespace

TServidorHttp::TServidorHttp(TConfiguracaoHttp configuracao, TInstantaneo& instantaneo)
    : fConfiguracao(std::move(configuracao)), fInstantaneo(instantaneo) {
    const int soquete = AbrirEscuta(fConfiguracao.endereco);
    unsigned modo = MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION;
    if (fConfiguracao.endereco.ipv6)
        modo |= MHD_USE_IPv6;
    fDaemon = MHD_start_daemon(
        modo, 0, nullptr, nullptr, &TServidorHttp::Atender, this, MHD_OPTION_LISTEN_SOCKET, soquete,
        MHD_OPTION_CONNECTION_LIMIT, fConfiguracao.conexoes, MHD_OPTION_CONNECTION_TIMEOUT,
        fConfiguracao.ociosoSegundos, MHD_OPTION_CONNECTION_MEMORY_LIMIT, MemoriaPorConexao,
        MHD_OPTION_THREAD_STACK_SIZE, PilhaPorConexao, MHD_OPTION_END);
    // Sem o servidor, o soquete fica com o libmicrohttpd, que o fecha ao falhar.
    if (!fDaemon)
        throw EZelqErro("O servidor HTTP não começou em " + fConfiguracao.endereco.Texto() + ".");
}

TServidorHttp::~TServidorHttp() {
    Parar();
}

void TServidorHttp::Parar() {
    if (!fDaemon)
        return;
    // Sem isso, cada espera longa ou fluxo de eventos seguraria a parada até o prazo dela.
    fInstantaneo.Parar();
    MHD_stop_daemon(fDaemon);
    fDaemon = nullptr;
}

MHD_Result TServidorHttp::Atender(void* servidor, MHD_Connection* conexao, const char* caminho,
                                  const char* metodo, const char* versao, const char*,
                                  size_t* tamanhoDosDados, void** estado) noexcept {
    // A primeira chamada só marca a conexão; um corpo enviado (por um método que vai
    // dar 405) é descartado; a resposta sai no fim do pedido, o que mantém a
    // conexão aberta para o próximo.
    if (!*estado) {
        *estado = servidor;
        return MHD_YES;
    }
    if (*tamanhoDosDados) {
        *tamanhoDosDados = 0;
        return MHD_YES;
    }
    try {
        return static_cast<TServidorHttp*>(servidor)->Responder(conexao, caminho, metodo, versao);
    } catch (...) {
        // Sem memória ou coisa pior: a conexão fecha, o servidor segue.
        return MHD_NO;
    }
}

MHD_Result TServidorHttp::Responder(MHD_Connection* conexao, const char* caminho,
                                    const char* metodo, const char* versao) {
    TPedido pedido;
    pedido.metodo = metodo;
    pedido.caminho = caminho;
    MHD_get_connection_values(conexao, MHD_GET_ARGUMENT_KIND, &Juntar, &pedido.consulta);
    TCabecalhos cabecalhos;
    MHD_get_connection_values(conexao, MHD_HEADER_KIND, &Juntar, &cabecalhos);
    pedido.tamanhoDoCabecalho =
        std::strlen(metodo) + std::strlen(caminho) + std::strlen(versao) + 4;
    for (const auto& [chave, valor] : pedido.consulta)
        pedido.tamanhoDoCabecalho += chave.size() + valor.size() + 2;
    // Uma passada pelos cabeçalhos: o tamanho e os que as rotas olham (o primeiro
    // de cada nome vale).
    for (const auto& [chave, valor] : cabecalhos) {
        pedido.tamanhoDoCabecalho += chave.size() + valor.size() + 4;
        if (SameText(chave, "Host"))
            GuardarPrimeiro(pedido.host, valor);
        else if (SameText(chave, "Origin"))
            GuardarPrimeiro(pedido.origem, valor);
        else if (SameText(chave, "Access-Control-Request-Headers"))
            GuardarPrimeiro(pedido.cabecalhosPedidos, valor);
        else if (SameText(chave, "Access-Control-Request-Private-Network") && !pedido.redePrivada)
            pedido.redePrivada = valor == "true";
    }

    TResposta r = Rotear(pedido, fConfiguracao.acesso);
    const auto agora = TRelogioMonotonico::now();
    const int fd = SoqueteDa(conexao);
    MHD_Response* resposta = nullptr;
    switch (r.rota) {
    case TRota::Pronta:
        break;
    case TRota::Peso:
        ResponderPeso(r, fInstantaneo.Ultima(), agora);
        break;
    case TRota::Saude:
        r.corpo = SaudeEmJson(fInstantaneo.Saude(), agora);
        break;
    case TRota::PesoEstavel: {
        const auto leitura = fInstantaneo.EsperarEstavel(
            fInstantaneo.NumeroAtual(), agora + std::chrono::milliseconds(r.esperaMs),
            [fd] { return ClienteFoiEmbora(fd); });
        if (!leitura && ClienteFoiEmbora(fd))
            return MHD_NO;
        ResponderPesoEstavel(r, leitura, TRelogioMonotonico::now());
        break;
    }
    case TRota::Eventos: {
        auto fluxo = std::make_unique<TFluxo>(fInstantaneo, fd);
        if (const auto ultima = fInstantaneo.Ultima()) {
            fluxo->cursor = ultima->numero;
            fluxo->pendente = EventoDaLeitura(*ultima, agora);
        }
        resposta = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &TFluxo::Ler,
                                                     fluxo.get(), &TFluxo::Liberar);
        if (!resposta)
            return MHD_NO;
        fluxo.release(); // a resposta é dona dele agora
        r.cabecalhos.emplace_back("Content-Type", "text/event-stream; charset=utf-8");
        break;
    }
    }
    if (!resposta)
        resposta =
            MHD_create_response_from_buffer(r.corpo.size(), r.corpo.data(), MHD_RESPMEM_MUST_COPY);
    if (!resposta)
        return MHD_NO;
    for (const auto& [nome, valor] : r.cabecalhos)
        MHD_add_response_header(resposta, nome.c_str(), valor.c_str());
    const MHD_Result resultado =
        MHD_queue_response(conexao, static_cast<unsigned>(r.codigo), resposta);
    MHD_destroy_response(resposta);
    return resultado;
}

} // namespace zelq
