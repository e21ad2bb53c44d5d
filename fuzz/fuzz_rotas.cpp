// As rotas do servidor contra pedidos quaisquer. A entrada é "método\ncaminho\n
// host\norigem\nORIGENS\n" seguida de argumentos "chave=valor" por linha; host ou
// origem "-" é ausente. O CORS só sai para uma origem listada (na forma normal), e
// com ela mesma como veio; um
// Host de fora no loopback é sempre 403; o corpo de erro é JSON sem controle cru.
#include "servidor/Rotas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Exigir(bool condicao) {
    if (!condicao)
        std::abort();
}

std::string Campo(std::string_view& resto) {
    const size_t fim = resto.find('\n');
    const std::string campo(resto.substr(0, fim));
    resto.remove_prefix(fim == std::string_view::npos ? resto.size() : fim + 1);
    return campo;
}

std::optional<std::string> Opcional(std::string texto) {
    return texto == "-" ? std::nullopt : std::optional<std::string>(std::move(texto));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    using namespace zelq;
    std::string_view resto(reinterpret_cast<const char*>(dados), tamanho);
    TPedido p;
    p.metodo = Campo(resto);
    p.caminho = Campo(resto);
    p.host = Opcional(Campo(resto));
    p.origem = Opcional(Campo(resto));
    TAcesso acesso;
    acesso.origens = ListaDeOrigens(Campo(resto));
    while (!resto.empty()) {
        const std::string arg = Campo(resto);
        const size_t igual = arg.find('=');
        p.consulta.emplace_back(arg.substr(0, igual),
                                igual == std::string::npos ? "" : arg.substr(igual + 1));
    }
    p.tamanhoDoCabecalho = tamanho;
    // /peso com os argumentos de verdade; quem passa pelo portão e pelos
    // argumentos recebe "ok".
    const auto passou = [] {
        TResposta r;
        r.corpo = "ok";
        return r;
    };
    const TTabelaDeRotas rotas{
        {"/peso",
         [&passou](const TPedido& pedido, const TContextoDoPedido&) {
             TPedidoDePeso peso;
             if (auto erro = LerPedidoDePeso(pedido, peso))
                 return std::move(*erro);
             Exigir(peso.esperaMs >= 0 && peso.esperaMs <= EsperaMaximaMs);
             return passou();
         }},
        {"/saude", [&passou](const TPedido&, const TContextoDoPedido&) { return passou(); }}};
    const TContextoDoPedido ctx{[] { return false; }, [] { return false; }};
    for (bool loopback : {true, false}) {
        acesso.loopback = loopback;
        const TResposta r = Encaminhar(p, acesso, rotas, ctx);
        const bool hostDeFora = p.host && !HostPermitido(*p.host, acesso);
        // As origens se comparam na forma normal (sem a barra do fim, em minúsculas).
        const auto normal = p.origem ? OrigemNormal(*p.origem) : std::nullopt;
        const bool listada = normal && std::find(acesso.origens.begin(), acesso.origens.end(),
                                                 *normal) != acesso.origens.end();
        if (hostDeFora)
            Exigir(r.codigo == 403);
        // A origem listada lê tudo; a não listada, só a recusa dela (um 403 com o
        // motivo), e só quando o texto é uma origem.
        for (const auto& [nome, valor] : r.cabecalhos)
            if (nome == "Access-Control-Allow-Origin")
                Exigir(!hostDeFora && valor == *p.origem &&
                       (listada || (normal && r.codigo == 403 &&
                                    r.corpo.find("Origem não permitida") != std::string::npos)));
        if (p.origem && !listada)
            Exigir(r.codigo == 403);
        if (r.corpo != "ok" && r.codigo != 204) {
            Exigir(r.corpo.rfind("{\"erro\":\"", 0) == 0 && r.corpo.size() >= 11 &&
                   r.corpo.compare(r.corpo.size() - 2, 2, "\"}") == 0);
            Exigir(std::none_of(r.corpo.begin(), r.corpo.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
        }
    }
    return 0;
}
