// A loja contra mensagens quaisquer do broker. A entrada é "assunto\ncorpo": o
// caixa e o assunto vão ao tópico, o corpo inteiro é a mensagem. Nada lança, o
// JSON que a loja devolve sempre se lê de volta, e o leitor de JSON nunca aceita
// um texto e devolve outra coisa que não um valor.
#include "loja/Loja.h"
#include "platform/LerJson.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Exigir(bool condicao) {
    if (!condicao)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    const std::string_view entrada(reinterpret_cast<const char*>(dados), tamanho);
    const size_t fim = entrada.find('\n');
    const std::string_view assunto = entrada.substr(0, fim);
    const std::string_view corpo =
        fim == std::string_view::npos ? std::string_view() : entrada.substr(fim + 1);
    (void)zelq::LerJson(corpo);

    static const zelq::TInstante t0 = std::chrono::system_clock::now();
    zelq::TLoja loja("loja", "zelq/loja/");
    const std::string topico = "zelq/loja/cx/" + std::string(assunto);
    loja.Receber(topico, corpo, false, t0);
    loja.Receber(topico, corpo, true, t0);
    loja.Receber("zelq/loja/" + std::string(assunto) + "/leitura", "{\"peso\":1}", false, t0);
    loja.Vigiar(t0 + std::chrono::seconds(40));
    Exigir(zelq::LerJson(loja.CaixasEmJson(t0)).has_value());
    if (const auto detalhe = loja.CaixaEmJson("cx", t0))
        Exigir(zelq::LerJson(*detalhe).has_value());
    return 0;
}
