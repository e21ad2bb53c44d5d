#include "http/ServidorHttp.h"

#include "http/Soquete.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Texto.h"

#include <cstring>
#include <memory>
#include <new>

namespace zelq {

namespace {

// Cabe uma linha e cabeçalhos de 8 KiB com folga; além disso o próprio
// libmicrohttpd recusa com 431.
constexpr size_t MemoriaPorConexao = 32 * 1024;
constexpr size_t PilhaPorConexao = 256 * 1024;
// Além do limite, mais estas conexões ainda recebem um 503 em vez de um reset; o
// limite do próprio libmicrohttpd fica acima delas.
constexpr unsigned FolgaPara503 = 256;
// Além da folga, o 503 sai na hora em que a conexão abre, sem ler o pedido; só
// depois destas o próprio libmicrohttpd fecha sem dizer nada.
constexpr unsigned FolgaDeRecusa = 64;
// No fim, quanto as respostas de quem esperava (504 da espera longa, fim dos
// eventos) têm para sair antes de as conexões fecharem.
constexpr auto TempoParaResponder = std::chrono::milliseconds(1000);
constexpr auto IntervaloDaVigia = std::chrono::milliseconds(200);

TSoquete SoqueteDa(MHD_Connection* conexao) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : MHD_INVALID_SOCKET;
}

// O 503 inteiro, cabeçalhos e corpo, para mandar antes de ler o pedido.
std::string LotadoEmTexto(const TConfiguracaoHttp& cfg) {
    TResposta r = RespostaDeLotado(cfg.conexoes);
    if (cfg.completarJson)
        cfg.completarJson(r.corpo);
    std::string texto = "HTTP/1.1 503 Service Unavailable\r\n";
    for (const auto& [nome, valor] : r.cabecalhos)
        texto += nome + ": " + valor + "\r\n";
    return texto + "Content-Length: " + IntToStr(static_cast<int64_t>(r.corpo.size())) +
           "\r\n\r\n" + r.corpo;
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

} // namespace

// O fluxo de eventos de um cliente: o que falta mandar, a fonte, e o comentário
// que mantém a conexão viva nos proxies quando nada acontece.
struct TServidorHttp::TFluxo {
    TFluxo(const TServidorHttp& s, std::unique_ptr<IFonteDoFluxo> f, TSoquete soquete,
           std::string inicio)
        : servidor(s), fonte(std::move(f)), fd(soquete), pendente(std::move(inicio)) {}

    const TServidorHttp& servidor;
    std::unique_ptr<IFonteDoFluxo> fonte;
    TSoquete fd;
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
        const auto embora = [this] { return ClienteFoiEmbora(fd); };
        const auto desistir = [this, embora] { return servidor.Parando() || embora(); };
        while (pendente.empty()) {
            if (servidor.Parando())
                return MHD_CONTENT_READER_END_OF_STREAM;
            const auto agora = TRelogioMonotonico::now();
            if (agora >= proximoComentario) {
                pendente = ": zelq\n\n";
                proximoComentario = agora + IntervaloDoComentario;
                break;
            }
            std::optional<std::string> texto = fonte->Proximo(proximoComentario, desistir);
            if (!texto)
                return MHD_CONTENT_READER_END_OF_STREAM;
            pendente = std::move(*texto);
            if (pendente.empty() && embora())
                return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        const size_t n = std::min(maximo, pendente.size());
        std::memcpy(destino, pendente.data(), n);
        pendente.erase(0, n);
        return static_cast<ssize_t>(n);
    }
};

TServidorHttp::TServidorHttp(TConfiguracaoHttp configuracao, TTabelaDeRotas rotas)
    : fConfiguracao(std::move(configuracao)), fRotas(std::move(rotas)) {
    const TSoquete soquete = AbrirEscuta(fConfiguracao.endereco);
    unsigned modo = MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION;
    if (fConfiguracao.endereco.ipv6)
        modo |= MHD_USE_IPv6;
    fDaemon = MHD_start_daemon(
        modo, 0, nullptr, nullptr, &TServidorHttp::Atender, this, MHD_OPTION_LISTEN_SOCKET, soquete,
        MHD_OPTION_CONNECTION_LIMIT, fConfiguracao.conexoes + FolgaPara503 + FolgaDeRecusa,
        MHD_OPTION_CONNECTION_TIMEOUT, fConfiguracao.ociosoSegundos,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, MemoriaPorConexao, MHD_OPTION_THREAD_STACK_SIZE,
        PilhaPorConexao, MHD_OPTION_NOTIFY_CONNECTION, &TServidorHttp::Notificar, this,
        MHD_OPTION_NOTIFY_COMPLETED, &TServidorHttp::PedidoCompleto, this, MHD_OPTION_END);
    // Sem o servidor, o soquete fica com o libmicrohttpd, que o fecha ao falhar.
    if (!fDaemon)
        throw EZelqErro("O servidor HTTP não começou em " + fConfiguracao.endereco.Texto() + ".");
    fVigia = std::thread([this] { Vigiar(); });
}

void TServidorHttp::Notificar(void* servidor, MHD_Connection* conexao, void** contexto,
                              MHD_ConnectionNotificationCode codigo) noexcept {
    auto* self = static_cast<TServidorHttp*>(servidor);
    if (codigo == MHD_CONNECTION_NOTIFY_STARTED) {
        // Sem memória para contá-la, a conexão fica sem contexto e é atendida.
        auto* c = new (std::nothrow) TConexao;
        if (!c)
            return;
        c->fd = SoqueteDa(conexao);
        // O primeiro byte de uma conexão nova chega logo depois de ela abrir.
        c->pedidoDesde = std::chrono::steady_clock::now();
        std::lock_guard trava(self->fTravaConexoes);
        try {
            self->fConexoes.insert(c);
        } catch (...) {
            delete c;
            return;
        }
        c->ordem = ++self->fChegadas;
        *contexto = c;
        // Muito além do limite: o 503 vai já, no que o soquete aceitar sem
        // esperar, e a conexão fecha quando o pedido chegar (Responder recusa).
        if (self->fConexoes.size() > self->fConfiguracao.conexoes + FolgaPara503) {
            c->recusada = true;
            RecusarSemEsperar(c->fd, LotadoEmTexto(self->fConfiguracao));
        }
        return;
    }
    auto* c = static_cast<TConexao*>(*contexto);
    if (!c)
        return;
    {
        // A vaga vale de novo na hora, antes de o soquete fechar.
        std::lock_guard trava(self->fTravaConexoes);
        self->fConexoes.erase(c);
    }
    delete c;
    *contexto = nullptr;
}

void TServidorHttp::PedidoCompleto(void* servidor, MHD_Connection* conexao, void** estado,
                                   MHD_RequestTerminationCode codigo) noexcept {
    // Só os pedidos que chegaram às rotas (o estado criado na primeira chamada).
    if (!*estado)
        return;
    auto* self = static_cast<TServidorHttp*>(servidor);
    const std::unique_ptr<TPedidoEmCurso> emCurso(static_cast<TPedidoEmCurso*>(*estado));
    *estado = nullptr;
    if (emCurso->aoTerminar) {
        try {
            emCurso->aoTerminar(codigo == MHD_REQUEST_TERMINATED_COMPLETED_OK && !emCurso->head);
        } catch (...) {
            // Nada passa pelo libmicrohttpd; a rota já respondeu.
        }
    }
    {
        std::lock_guard trava(self->fTravaConexoes);
        --self->fPedidosEmCurso;
        // Numa conexão mantida, o próximo pedido tem o prazo contado desta resposta:
        // um cliente que o manda um byte por segundo não segura a vaga.
        if (TConexao* c = ConexaoDe(conexao))
            c->pedidoDesde = std::chrono::steady_clock::now();
    }
    self->fPedidoTerminou.notify_all();
}

bool TServidorHttp::Excedente(const TConexao& c) const {
    // O caso de todo dia, sem nenhuma chamada ao sistema.
    if (fConexoes.size() <= fConfiguracao.conexoes)
        return false;
    unsigned antes = 0;
    for (const TConexao* outra : fConexoes)
        if (outra->ordem <= c.ordem && !outra->recusada &&
            (outra == &c || !ClienteFoiEmbora(outra->fd)))
            ++antes;
    return antes > fConfiguracao.conexoes;
}

TServidorHttp::TConexao* TServidorHttp::ConexaoDe(MHD_Connection* conexao) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<TConexao*>(info->socket_context) : nullptr;
}

void TServidorHttp::Vigiar() {
    std::unique_lock trava(fTravaConexoes);
    while (!fFechando) {
        fAcordarVigia.wait_for(trava, IntervaloDaVigia);
        const auto agora = std::chrono::steady_clock::now();
        for (TConexao* c : fConexoes)
            if (c->pedidoDesde && agora - *c->pedidoDesde > fConfiguracao.prazoDoPedido) {
                // O libmicrohttpd vê o fim e fecha a conexão do jeito dele; o
                // soquete ainda é dela enquanto está na lista (sai no aviso de fim).
                Derrubar(c->fd);
                c->pedidoDesde.reset();
            }
    }
}

TServidorHttp::~TServidorHttp() {
    Parar();
}

void TServidorHttp::Parar() {
    if (!fDaemon)
        return;
    {
        // Quem esperava recebe a resposta antes de a conexão fechar; quem ainda
        // espera desiste na próxima olhada.
        std::unique_lock trava(fTravaConexoes);
        fParando = true;
        fPedidoTerminou.wait_for(trava, TempoParaResponder,
                                 [this] { return fPedidosEmCurso == 0; });
    }
    MHD_stop_daemon(fDaemon);
    fDaemon = nullptr;
    {
        std::lock_guard trava(fTravaConexoes);
        fFechando = true;
    }
    fAcordarVigia.notify_all();
    if (fVigia.joinable())
        fVigia.join();
}

bool TServidorHttp::Parando() const {
    std::lock_guard trava(fTravaConexoes);
    return fParando;
}

MHD_Result TServidorHttp::Atender(void* servidor, MHD_Connection* conexao, const char* caminho,
                                  const char* metodo, const char* versao, const char*,
                                  size_t* tamanhoDosDados, void** estado) noexcept {
    // A primeira chamada só marca a conexão; um corpo enviado (por um método que vai
    // dar 405) é descartado; a resposta sai no fim do pedido, o que mantém a
    // conexão aberta para o próximo.
    if (!*estado) {
        CederAVezALeitura();
        auto* emCurso = new (std::nothrow) TPedidoEmCurso;
        if (!emCurso)
            return MHD_NO;
        *estado = emCurso;
        auto* self = static_cast<TServidorHttp*>(servidor);
        std::lock_guard trava(self->fTravaConexoes);
        ++self->fPedidosEmCurso;
        return MHD_YES;
    }
    if (*tamanhoDosDados) {
        *tamanhoDosDados = 0;
        return MHD_YES;
    }
    try {
        return static_cast<TServidorHttp*>(servidor)->Responder(
            conexao, *static_cast<TPedidoEmCurso*>(*estado), caminho, metodo, versao);
    } catch (...) {
        // Sem memória ou coisa pior: a conexão fecha, o servidor segue.
        return MHD_NO;
    }
}

MHD_Result TServidorHttp::Responder(MHD_Connection* conexao, TPedidoEmCurso& emCurso,
                                    const char* caminho, const char* metodo, const char* versao) {
    bool excedente = false;
    if (TConexao* c = ConexaoDe(conexao)) {
        std::lock_guard trava(fTravaConexoes);
        if (c->recusada)
            return MHD_NO;      // o 503 já foi
        c->pedidoDesde.reset(); // chegou inteiro
        excedente = Excedente(*c);
    }
    TPedido pedido;
    pedido.metodo = metodo;
    pedido.caminho = caminho;
    pedido.versao = versao;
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
        if (SameText(chave, "Host")) {
            GuardarPrimeiro(pedido.host, valor);
            ++pedido.hosts;
        } else if (SameText(chave, "Sec-Fetch-Site"))
            GuardarPrimeiro(pedido.sitio, valor);
        else if (SameText(chave, "Sec-Fetch-Mode"))
            GuardarPrimeiro(pedido.modo, valor);
        else if (SameText(chave, "Origin"))
            GuardarPrimeiro(pedido.origem, valor);
        else if (SameText(chave, "Access-Control-Request-Headers"))
            GuardarPrimeiro(pedido.cabecalhosPedidos, valor);
        else if (SameText(chave, "Authorization"))
            GuardarPrimeiro(pedido.autorizacao, valor);
        else if (SameText(chave, "Cookie"))
            pedido.cookies += (pedido.cookies.empty() ? "" : "; ") + valor;
        else if (SameText(chave, "Access-Control-Request-Private-Network") && !pedido.redePrivada)
            pedido.redePrivada = valor == "true";
    }

    const bool head = pedido.Head();
    if (excedente) {
        // O 503 também vai com o CORS: a página lê o erro e o Retry-After.
        TResposta lotado = RespostaDeLotado(fConfiguracao.conexoes);
        AcrescentarCors(lotado, pedido, fConfiguracao.acesso);
        return Enviar(conexao, std::move(lotado), head);
    }
    const TSoquete fd = SoqueteDa(conexao);
    TContextoDoPedido contexto;
    contexto.clienteFoiEmbora = [fd] { return ClienteFoiEmbora(fd); };
    contexto.desistir = [this, fd] { return Parando() || ClienteFoiEmbora(fd); };
    TResposta r = Encaminhar(pedido, fConfiguracao.acesso, fRotas, contexto);
    emCurso.aoTerminar = std::move(r.aoTerminar);
    emCurso.head = head;
    // Quem foi embora enquanto a rota esperava não recebe nada (e o fim do pedido
    // diz à rota que não entregou).
    if (r.abandonada)
        return MHD_NO;
    return Enviar(conexao, std::move(r), head);
}

MHD_Result TServidorHttp::Enviar(MHD_Connection* conexao, TResposta r, bool head) {
    MHD_Response* resposta = nullptr;
    if (r.fluxo && head)
        r.corpo.clear(); // o GET seria um fluxo, sem tamanho
    if (r.fluxo && !head) {
        auto fluxo = std::make_unique<TFluxo>(*this, std::move(r.fluxo), SoqueteDa(conexao),
                                              std::move(r.corpo));
        resposta = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &TFluxo::Ler,
                                                     fluxo.get(), &TFluxo::Liberar);
        if (resposta)
            fluxo.release(); // a resposta é dona dele agora
    } else {
        if (r.tipo == TipoJson && fConfiguracao.completarJson)
            fConfiguracao.completarJson(r.corpo);
        resposta = MHD_create_response_from_buffer(
            r.corpo.size(), const_cast<char*>(r.corpo.data()), MHD_RESPMEM_MUST_COPY);
    }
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
