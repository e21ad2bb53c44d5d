// O publicador dentro do processo, com o instantâneo alimentado pelo teste: a fila
// limitada com o broker fora do ar e o estado de agora ao voltar.
#include "servidor/PublicadorMqtt.h"
#include "tests/servidor/LeituraDeTeste.h"
#include "tests/support/BrokerMqtt.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zelq;
using namespace zelq::teste;

// Com o broker fora, centenas de mudanças: a fila não passa do limite (saem as de
// estado mais velhas, contadas), os itens ficam, e ao conectar sai a leitura mais
// nova, não uma velha.
TEST(PublicadorMqtt, FilaLimitadaGuardaOMaisNovoEOsItens) {
    TBrokerMqtt broker;
    broker.Parar();
    TInstantaneo inst;
    TCfgMqtt cfg;
    cfg.ligado = true;
    cfg.host = "127.0.0.1";
    cfg.porta = broker.Porta();
    cfg.loja = "loja1";
    cfg.caixa = "cx1";
    const auto publicador = std::make_unique<TPublicadorMqtt>(cfg, "", inst);
    publicador->Comecar();
    publicador->ItemVendido(Leitura(0.5, 1));
    double peso = 1;
    ASSERT_TRUE(EsperarAte(
        [&] {
            // Uma leva de mudanças por vez (o instantâneo guarda as últimas).
            for (int i = 0; i < 20; ++i)
                Publicar(inst, peso += 0.001);
            return publicador->Estado().descartadas > 0;
        },
        20000));
    EXPECT_FALSE(publicador->Estado().conectado);
    for (int i = 0; i < 20; ++i)
        Publicar(inst, peso += 0.001);
    const uint64_t ultima = inst.NumeroAtual();

    broker.Iniciar();
    TAssinante assinante(broker.Porta(), "zelq/loja1/cx1/#");
    // O reconectar espera no máximo 1 min (a espera dobra até lá).
    ASSERT_TRUE(assinante.Esperar(
        [&](const TMensagemMqtt& m) {
            return m.topico == "zelq/loja1/cx1/leitura" &&
                   m.corpo.find("\"leitura\":" + std::to_string(ultima) + ",") != std::string::npos;
        },
        70000));
    EXPECT_TRUE(assinante.Esperar(
        [](const TMensagemMqtt& m) {
            return m.topico == "zelq/loja1/cx1/item" && m.corpo.find(R"({"peso":0.5,)") == 0;
        },
        5000))
        << "o item vendido com o broker fora";
    // Nenhuma leitura mais velha que a de agora depois de conectar.
    for (const TMensagemMqtt& m : assinante.Do("zelq/loja1/cx1/leitura"))
        EXPECT_NE(m.corpo.find("\"leitura\":" + std::to_string(ultima) + ","), std::string::npos)
            << m.corpo;
    publicador->Parar();
}
