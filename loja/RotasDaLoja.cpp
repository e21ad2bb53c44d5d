/*
 * Builds the table of HTTP routes that exposes a TLoja. Page files and the JSON queries answer
 * with a finished body, while /eventos gives the server a stream object that yields one event per
 * call. Each stream has its own cursor, so browsers follow the changes independently. The handlers
 * hold the TLoja by reference, so it must outlive the table.
 */
#include "loja/RotasDaLoja.h"

#include "loja/Pagina.h"

#include <thread>

namespace zelq {

namespace {

// Só o que a própria página carrega; nada de script, estilo ou quadro de fora.
const char* const PoliticaDeConteudo =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

class TFluxoDaLoja : public IFonteDoFluxo {
public:
    explicit TFluxoDaLoja(TLoja& loja) : fLoja(loja) {}

    std::optional<std::string> Proximo(TRelogioMonotonico::time_point prazo,
                                       const std::function<bool()>& desistir) override {
        // O ritmo: o evento seguinte espera o anterior ter um tempo de vida.
        const auto cedo = fUltimo + RitmoDosEventos;
        // fUltimo starts at the clock's epoch, so the first event does not wait. After an event at
        // t = 0, a change at 20 ms is held until 100 ms, but never beyond the caller's deadline.
        while (TRelogioMonotonico::now() < std::min(cedo, prazo) && !desistir())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::optional<std::string> evento = fLoja.Esperar(fCursor, prazo, desistir);
        // No value means the loja stopped, an empty string that the deadline came without news.
        // Neither is an event, so fUltimo stays as it was.
        if (!evento || evento->empty())
            return evento;
        fUltimo = TRelogioMonotonico::now();
        // A blank line closes an event in text/event-stream, so the JSON has to be a single line.
        return "data: " + *evento + "\n\n";
    }

private:
    TLoja& fLoja;
    TLoja::TCursor fCursor;
    TRelogioMonotonico::time_point fUltimo{};
};

} // namespace

TTabelaDeRotas RotasDaLoja(TLoja& loja) {
    TTabelaDeRotas rotas;
    // Each handler copies only the string_views, so the text they point to must live as long as
    // the routes.
    for (const TArquivoDaPagina& arquivo : ArquivosDaPagina())
        rotas.push_back(
            {std::string(arquivo.caminho), [arquivo](const TPedido&, const TContextoDoPedido&) {
                 TResposta r;
                 r.corpo = std::string(arquivo.conteudo);
                 r.tipo = std::string(arquivo.tipo);
                 r.cabecalhos = {{"Content-Security-Policy", PoliticaDeConteudo},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"}};
                 return r;
             }});
    rotas.push_back({"/api/caixas", [&loja](const TPedido&, const TContextoDoPedido&) {
                         return Json(loja.CaixasEmJson(std::chrono::system_clock::now()));
                     }});
    rotas.push_back({"/api/caixa", [&loja](const TPedido& p, const TContextoDoPedido&) {
                         const std::string* nome = p.Argumento("nome");
                         if (!nome)
                             return Erro(400, "Falta o caixa: /api/caixa?nome=NOME.");
                         if (auto json = loja.CaixaEmJson(*nome, std::chrono::system_clock::now()))
                             return Json(std::move(*json));
                         return Erro(404, "Caixa desconhecido: " + *nome);
                     }});
    rotas.push_back({"/eventos", [&loja](const TPedido&, const TContextoDoPedido&) {
                         TResposta r;
                         r.tipo = "text/event-stream; charset=utf-8";
                         r.fluxo = std::make_unique<TFluxoDaLoja>(loja);
                         return r;
                     }});
    return rotas;
}

} // namespace zelq
