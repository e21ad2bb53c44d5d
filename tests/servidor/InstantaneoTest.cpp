// O instantâneo: a última leitura, as esperas, as mudanças e a regra da venda.
#include "servidor/Instantaneo.h"
#include "platform/Publicacao.h"
#include "tests/servidor/LeituraDeTeste.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

TEST(Instantaneo, SaudeEsperaPelaEstavelEMudancas) {
    TInstantaneo inst;
    EXPECT_FALSE(inst.Ultima());
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    // Uma estável já publicada não serve a quem chega depois dela.
    Publicar(inst, 1.5);
    EXPECT_FALSE(inst.EsperarEstavel(inst.NumeroAtual(), logo()));
    for (double peso : {-1.0, -1.0, -9.0, 2.0, 2.0, -1.0})
        Publicar(inst, peso);
    EXPECT_EQ(inst.Ultima()->numero, 7u);
    const TSaude s = inst.Saude();
    EXPECT_EQ(s.leituras, 7u);
    EXPECT_EQ(s.falhas, 1u);
    // A estável mais recente depois da 1ª, mesmo com outra leitura por cima.
    const auto estavel = inst.EsperarEstavel(1, logo());
    ASSERT_TRUE(estavel);
    EXPECT_EQ(estavel->numero, 6u);
    EXPECT_EQ(estavel->peso, 2.0);

    uint64_t cursor = 0;
    std::vector<double> pesos;
    for (const auto& m : inst.EsperarMudancas(cursor, logo()))
        pesos.push_back(m->lido);
    EXPECT_EQ(pesos, (std::vector<double>{1.5, -1.0, -9.0, 2.0, -1.0}));
    EXPECT_EQ(cursor, 7u);
    EXPECT_TRUE(inst.EsperarMudancas(cursor, logo()).empty());
    Publicar(inst, -1.0); // igual à anterior: não é mudança
    EXPECT_TRUE(inst.EsperarMudancas(cursor, logo()).empty());
}

// A regra da venda: o próximo item é a leitura de agora, estável e acima do
// mínimo, depois de o prato esvaziar (estável até o mínimo, ou negativo) desde a
// leitura vendida. Uma leitura que já não é a última nunca é o item.
TEST(Instantaneo, ProximoItemSoDepoisDoPratoVazio) {
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    using F = TFaltaDoItem;
    struct Caso {
        const char* nome;
        std::vector<double> leituras; // a 1ª é a vendida (número 1)
        double minimo;
        std::optional<double> item;
        F falta;
    } casos[] = {
        {"o mesmo item parado", {1.25, 1.25, 1.25}, 0, {}, F::PratoNaoEsvaziou},
        {"oscilou sem esvaziar", {1.25, -1, 1.3, 1.25}, 0, {}, F::PratoNaoEsvaziou},
        {"esvaziou e veio outro", {1.25, -1, 0, -1, 2.5, 2.5}, 0, 2.5, F::Nenhuma},
        {"esvaziou e o mesmo peso voltou", {1.25, 0, 1.25}, 0, 1.25, F::Nenhuma},
        {"negativo conta como vazio", {1.25, -2, 0.75}, 0, 0.75, F::Nenhuma},
        {"falha não esvazia", {1.25, -9, 0.75}, 0, {}, F::PratoNaoEsvaziou},
        {"esvaziou e nada ainda", {1.25, 0, 0, -1}, 0, {}, F::SemItemEstavel},
        {"até o mínimo é vazio", {1.25, 0.004, 0.75}, 0.005, 0.75, F::Nenhuma},
        {"até o mínimo nunca é item", {1.25, 0, 0.005, 0.004}, 0.005, {}, F::SemItemEstavel},
        // O item que já saiu do prato não é vendido: a leitura de agora é o zero.
        {"o item já saiu", {1.25, 0, 2.5, 2.5, 0}, 0, {}, F::SemItemEstavel},
        {"o item oscila agora", {1.25, 0, 2.5, -1}, 0, {}, F::SemItemEstavel},
        {"a balança não responde", {1.25, 0, -9}, 0, {}, F::BalancaEmFalha},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TInstantaneo inst;
        inst.DefinirPesoMinimo(c.minimo);
        for (double peso : c.leituras)
            Publicar(inst, peso);
        const TProximoItem item = inst.EsperarProximoItem(1, logo());
        ASSERT_EQ(static_cast<bool>(item.leitura), c.item.has_value());
        if (item.leitura) {
            EXPECT_EQ(item.leitura->peso, *c.item);
            EXPECT_EQ(item.leitura->numero, c.leituras.size()); // a última
        }
        EXPECT_EQ(item.falta, c.falta);
    }
    EXPECT_EQ(TInstantaneo().Saude().pesoMinimo, 0);
}

// O prato vazio é lembrado pelo número, por mais leituras que venham depois; e
// depois=ultima (sem número) é depois do último item dado.
TEST(Instantaneo, VazioLembradoEUltimoItemDado) {
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    TInstantaneo inst;
    Publicar(inst, 1.25);
    Publicar(inst, 0);
    for (int i = 0; i < 2000; ++i)
        Publicar(inst, 2.48);
    const TProximoItem item = inst.EsperarProximoItem(1, logo());
    ASSERT_TRUE(item.leitura);
    EXPECT_EQ(item.leitura->numero, 2002u);
    // Uma venda nova que não guardou o número não leva o mesmo item de novo.
    EXPECT_EQ(inst.EsperarProximoItem(std::nullopt, logo()).falta, TFaltaDoItem::PratoNaoEsvaziou);
    Publicar(inst, 0);
    Publicar(inst, 0.75);
    const TProximoItem outro = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(outro.leitura);
    EXPECT_EQ(outro.leitura->peso, 0.75);
    inst.Parar();
    EXPECT_EQ(inst.EsperarProximoItem(std::nullopt, logo()).falta, TFaltaDoItem::Parando);
}

// Cada item vai a um pedido só: dois esperando juntos (o mesmo número ou
// depois=ultima) não levam o mesmo; a venda desfeita (a resposta não chegou)
// devolve o item a quem espera.
TEST(Instantaneo, UmItemParaUmPedidoEVendaDesfeita) {
    TInstantaneo inst;
    Publicar(inst, 0);
    const auto prazo = TRelogioMonotonico::now() + std::chrono::seconds(3);
    TProximoItem a, b;
    {
        std::jthread pa([&] { a = inst.EsperarProximoItem(std::nullopt, prazo); });
        std::jthread pb([&] { b = inst.EsperarProximoItem(1, prazo); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Publicar(inst, 0.9);
    }
    ASSERT_NE(static_cast<bool>(a.leitura), static_cast<bool>(b.leitura));
    const TProximoItem& vendido = a.leitura ? a : b;
    EXPECT_EQ(vendido.leitura->numero, 2u);
    EXPECT_EQ((a.leitura ? b : a).falta, TFaltaDoItem::PratoNaoEsvaziou);

    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    inst.DesfazerVenda(vendido);
    const TProximoItem outra = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(outra.leitura);
    EXPECT_EQ(outra.leitura->numero, 2u);
    // Desfazer uma venda que já não é a última não devolve nada.
    Publicar(inst, 0);
    Publicar(inst, 0.5);
    const TProximoItem seguinte = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(seguinte.leitura);
    inst.DesfazerVenda(outra);
    EXPECT_FALSE(inst.EsperarProximoItem(std::nullopt, logo()).leitura);
    // Quem esperava acorda com o item devolvido.
    TProximoItem acordou;
    {
        std::jthread espera([&] {
            acordou =
                inst.EsperarProximoItem(2, TRelogioMonotonico::now() + std::chrono::seconds(30));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inst.DesfazerVenda(seguinte);
    }
    ASSERT_TRUE(acordou.leitura);
    EXPECT_EQ(acordou.leitura->numero, 4u);
}

// Um número explícito não passa por cima do último vendido: o item que outra
// página levou depois do número dela nunca é oferecido de novo, ainda no prato.
TEST(Instantaneo, NumeroAntigoNaoLevaOItemDeOutraPagina) {
    const auto logo = [] { return TRelogioMonotonico::now() + std::chrono::milliseconds(20); };
    TInstantaneo inst;
    Publicar(inst, 1.25); // 1: o último item da página B
    Publicar(inst, 0);
    Publicar(inst, 0.9);
    const TProximoItem a = inst.EsperarProximoItem(std::nullopt, logo());
    ASSERT_TRUE(a.leitura);
    EXPECT_EQ(a.leitura->numero, 3u);
    for (int i = 0; i < 3; ++i)
        Publicar(inst, 0.9);
    const TProximoItem b = inst.EsperarProximoItem(1, logo());
    EXPECT_FALSE(b.leitura);
    EXPECT_EQ(b.falta, TFaltaDoItem::PratoNaoEsvaziou);
}

TEST(Instantaneo, QuemEsperaAcordaComALeituraEComOParar) {
    TInstantaneo inst;
    const auto longe = TRelogioMonotonico::now() + std::chrono::seconds(60);
    TLeituraCompartilhada recebida;
    {
        std::jthread espera([&] { recebida = inst.EsperarEstavel(0, longe); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Publicar(inst, -1);
        Publicar(inst, 0.75);
    }
    ASSERT_TRUE(recebida);
    EXPECT_EQ(recebida->peso, 0.75);

    // Quem desiste (o cliente fechou) volta sem esperar o prazo.
    EXPECT_FALSE(inst.EsperarEstavel(2, longe, [] { return true; }));

    bool voltou = false;
    {
        std::jthread espera([&] {
            uint64_t cursor = inst.NumeroAtual();
            voltou = inst.EsperarMudancas(cursor, longe).empty();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        inst.Parar();
    }
    EXPECT_TRUE(voltou);
    EXPECT_FALSE(inst.EsperarEstavel(0, longe)); // parado: nenhuma espera prende
}

// Quem escreve publica sem esperar; quem lê, em outras threads, nunca vê um valor
// mais velho do que já viu, e no fim vê o último.
TEST(Publicacao, LeitoresVeemOMaisNovoEmOrdem) {
    TPublicacao<int> publicacao(std::make_shared<const int>(0));
    constexpr int Ultimo = 20000;
    std::atomic<bool> fim{false};
    std::atomic<int> voltas{0};
    {
        std::vector<std::jthread> leitores;
        for (int i = 0; i < 3; ++i)
            leitores.emplace_back([&] {
                int visto = 0;
                while (!fim) {
                    const int agora = *publicacao.Ler();
                    EXPECT_GE(agora, visto);
                    visto = agora;
                    ++voltas;
                }
                EXPECT_EQ(*publicacao.Ler(), Ultimo);
            });
        for (int v = 1; v <= Ultimo; ++v) {
            publicacao.Publicar(std::make_shared<const int>(v));
            EXPECT_EQ(*publicacao.DoEscritor(), v);
        }
        fim = true;
    }
    EXPECT_GT(voltas.load(), 0);
}
