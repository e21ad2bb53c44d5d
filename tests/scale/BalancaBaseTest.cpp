/*
 * Exercises the common scale interface through a scripted double, whose status and weight are set
 * by the test and picked up by a 50 ms monitoring tick. Tests that read create it with NovaDupla,
 * call AtivarLeitura, change the script and wait for the tick counter or a result, because status
 * and weight are refreshed inside a tick. Errors thrown in a tick end up in the message boxes
 * recorded by TAmbiente. Where a test has an environment, it is declared before the scale and so
 * outlives it.
 */
#include "platform/Erros.h"
#include "platform/Mensagens.h"
#include "tests/support/Ambiente.h"
#include "tests/support/BalancaDupla.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Inicializar is what sets the three decimal places; without it they stay at 0 and 1234 would not
// become 1.234.
TBalancaPtr NovaDupla() {
    TBalancaPtr b(new TBalancaDupla());
    b->Inicializar();
    return b;
}

// The cast is unchecked, so b must be non-null and hold a TBalancaDupla.
TBalancaDupla& Dupla(const TBalancaPtr& b) {
    return static_cast<TBalancaDupla&>(*b);
}

} // namespace

TEST(BalancaBase, EmBrancoEDepoisDeInicializar) {
    TBalancaPtr b(new TBalancaDupla());
    EXPECT_FALSE(b->Ativo());
    EXPECT_EQ(b->Status(), "");
    EXPECT_EQ(b->CasasDecimais(), 0);
    EXPECT_EQ(b->Tara(), 0);
    b->Inicializar();
    EXPECT_EQ(b->CasasDecimais(), 3);
    EXPECT_FALSE(b->Monitorando());
    b->SetTara(1.5);
    EXPECT_EQ(b->Tara(), 1.5);
}

// The text "Ativo" lasts only until the first tick, which replaces it with the text of the state.
// The whole number 1234 is taken as thousandths and becomes 1.234.
TEST(BalancaBase, TiqueTrocaAtivoPeloTextoDoEstadoECorrigeOPeso) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    Dupla(b).PesoRoteiro = 1234;
    ASSERT_TRUE(b->AtivarLeitura());
    EXPECT_EQ(b->Status(), "Ativo");
    EXPECT_TRUE(EsperarAte([&] { return Dupla(b).Tiques > 0; }));
    EXPECT_EQ(b->Status(), "Peso Estável.");
    EXPECT_DOUBLE_EQ(b->Peso(), 1.234);
    EXPECT_TRUE(b->Monitorando()); // rearmado ao fim do tique
}

TEST(BalancaBase, TiqueForaDosEstadosDePesagemZeraOPeso) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    Dupla(b).PesoRoteiro = 1234;
    b->AtivarLeitura();
    EsperarAte([&] { return Dupla(b).Tiques > 0; });
    Dupla(b).StatusRoteiro = TStatusBalanca::sbFalha;
    // Counted after the script changes, so the wait covers a tick that saw sbFalha. PesoRoteiro is
    // still 1234, which means the zero comes from the state and not from the reading.
    const int antes = Dupla(b).Tiques;
    EsperarAte([&] { return Dupla(b).Tiques > antes; });
    EXPECT_EQ(b->Status(), "Falha ao tentar comunicar-se com a balança.");
    EXPECT_EQ(b->Peso(), 0);
}

TEST(BalancaBase, CorrecaoDeCasasDecimaisNosDoisSeparadores) {
    struct Caso {
        double leitura;
        int casas;
        double esperado;
    } casos[] = {
        {1234, 3, 1.234}, {5, 3, 0.005},   {0, 3, 0},       {-12, 3, -0.012}, {12.5, 3, 12.5},
        {2, 3, 0.002},    {-1, 3, -0.001}, {1.5, 3, 1.5},   {1234, 0, 1234},  {1234, -1, 1234},
        {1234, 2, 12.34}, {1e15, 3, 1e12}, {1e-6, 3, 1e-6},
    };
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        for (const auto& c : casos) {
            // A fresh scale per case starts with Tiques at zero, so waiting for one tick is enough
            // to see this case's value.
            auto b = NovaDupla();
            Dupla(b).PesoRoteiro = c.leitura;
            b->SetCasasDecimais(c.casas);
            b->AtivarLeitura();
            ASSERT_TRUE(EsperarAte([&] { return Dupla(b).Tiques > 0; }));
            EXPECT_DOUBLE_EQ(b->Peso(), c.esperado) << c.leitura << " casas " << c.casas;
        }
    }
}

TEST(BalancaBase, DesativarParaOTiqueEResetPesagemNaoMexeNoAtivo) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    Dupla(b).PesoRoteiro = 10;
    b->AtivarLeitura();
    EsperarAte([&] { return Dupla(b).Tiques > 0; });
    // The checks come right after the reset with no wait between, since the next tick would fill
    // in status and weight again.
    b->ResetPesagem();
    EXPECT_EQ(b->Status(), "");
    EXPECT_EQ(b->Peso(), 0);
    EXPECT_TRUE(b->Ativo());
    EXPECT_TRUE(b->Monitorando());
    b->DesativarLeitura();
    EXPECT_FALSE(b->Ativo());
    EXPECT_EQ(b->Status(), "Inativo");
    EXPECT_EQ(b->Peso(), 0);
    const int tiques = Dupla(b).Tiques;
    EsperarTiques(3, 50); // três tiques da monitoração de 50 ms
    EXPECT_EQ(Dupla(b).Tiques, tiques);
}

TEST(BalancaBase, ErroNoTiqueVaiAoRelatorioEAMonitoracaoSegue) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    Dupla(b).PesoRoteiro = 7;
    b->AtivarLeitura();
    EsperarAte([&] { return Dupla(b).Tiques > 0; });
    const double pesoAntes = b->Peso();
    Dupla(b).AoObterStatus = [] { throw EConvertError("'2,5' is not a valid integer value"); };
    const int antes = Dupla(b).Tiques;
    // Three more ticks show that the timer is rearmed even when a tick ends in an exception. The
    // last good weight stays in place meanwhile.
    EXPECT_TRUE(EsperarAte([&] { return Dupla(b).Tiques >= antes + 3; }));
    EXPECT_EQ(b->Peso(), pesoAntes);
    ASSERT_FALSE(amb.Caixas.Mensagens.empty());
    EXPECT_EQ(amb.Caixas.Mensagens[0].Texto, "'2,5' is not a valid integer value");
}

TEST(BalancaBase, ErroQueSeRepeteAbreUmaCaixaSoEFicaNoStatus) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    b->AtivarLeitura();
    bool falhar = true;
    // The hook reads the flag by reference, so errors can be turned on and off without replacing
    // it.
    Dupla(b).AoObterStatus = [&] {
        if (falhar)
            throw EConvertError("'2,5' is not a valid integer value");
    };
    // Waits for n ticks counted from the moment of the call, not from the start of the test.
    const auto tiquesDepois = [&](int n) {
        const int antes = Dupla(b).Tiques;
        return EsperarAte([&] { return Dupla(b).Tiques >= antes + n; });
    };
    ASSERT_TRUE(tiquesDepois(5));
    EXPECT_EQ(amb.Caixas.Mensagens.size(), 1u);
    EXPECT_EQ(b->Status(), "'2,5' is not a valid integer value");
    falhar = false; // um tique bom: o mesmo erro depois dele abre outra caixa
    ASSERT_TRUE(EsperarAte([&] { return b->Status() == "Peso Estável."; }));
    falhar = true;
    ASSERT_TRUE(tiquesDepois(3));
    EXPECT_EQ(amb.Caixas.Mensagens.size(), 2u);
    Dupla(b).AoObterStatus = [] { throw EZelqErro("outro erro"); };
    // A different text opens a box without a good tick in between: one for the first run of
    // errors, one after the recovery and this one make three.
    ASSERT_TRUE(tiquesDepois(3));
    EXPECT_EQ(amb.Caixas.Textos().back(), "outro erro");
    EXPECT_EQ(amb.Caixas.Mensagens.size(), 3u);
}

TEST(BalancaBase, PesoQueNaoEFinitoEUmaFalhaSemErro) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    Dupla(b).PesoRoteiro = 1234;
    b->AtivarLeitura();
    ASSERT_TRUE(EsperarAte([&] { return b->Peso() == 1.234; }));
    // The good weight is restored after each value, so the next zero can only come from the next
    // value.
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Dupla(b).PesoRoteiro = v;
        ASSERT_TRUE(EsperarAte([&] { return b->Peso() == 0; })) << v;
        EXPECT_EQ(b->Status(), "Falha ao tentar comunicar-se com a balança.");
        Dupla(b).PesoRoteiro = 1234;
        ASSERT_TRUE(EsperarAte([&] { return b->Peso() == 1.234; }));
    }
    EXPECT_TRUE(amb.Caixas.Mensagens.empty());
}

// The value 9 has no text in the table and gives back what was passed in. The two known states
// ignore that argument, even when it is empty.
TEST(BalancaBase, TextoDeEstadoForaDaTabelaDevolveOQueRecebeu) {
    auto b = NovaDupla();
    EXPECT_EQ(Dupla(b).Texto(static_cast<TStatusBalanca>(9), "anterior"), "anterior");
    EXPECT_EQ(Dupla(b).Texto(TStatusBalanca::sbNone, "x"), "Satus da balança indefinido.");
    EXPECT_EQ(Dupla(b).Texto(TStatusBalanca::sbExtra1, ""), "Status da balança não previsto.");
}

TEST(BalancaBase, DestruirChamaODesativarConcretoUmaVezMesmoSemLeitura) {
    TAmbiente amb(',');
    // Declared outside the block because the destructor of the scale increments it.
    int desativacoes = 0;
    {
        auto b = NovaDupla();
        Dupla(b).AoDesativar = [&] { ++desativacoes; };
    }
    EXPECT_EQ(desativacoes, 1);
}

TEST(BalancaBase, DestruidaDuranteUmTiqueSuspensoNumLacoAninhado) {
    TAmbiente amb(',');
    auto b = NovaDupla();
    bool destruiu = false;
    // O estado "abre uma caixa"; com ela aberta, o operador redefine a interface.
    Dupla(b).AoObterStatus = [&] {
        // Destroying the scale waits on its own suspended tick, and another tick may come in
        // during that wait. The flag stops a second destruction.
        if (destruiu)
            return;
        destruiu = true;
        const auto inicio = std::chrono::steady_clock::now();
        b.reset();
        // Esperou o tique suspenso no máximo 2 s e seguiu.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
    };
    b->AtivarLeitura();
    // The condition looks at the flag and not at the scale, since b is already empty when it
    // becomes true.
    EXPECT_TRUE(EsperarAte([&] { return destruiu; }));
    EXPECT_EQ(b, nullptr); // o tique voltou sem tocar a interface destruída (ASan vigia)
    // Leaves time for a leftover timer to fire, which would reach the destroyed scale.
    EsperarTiques(3, 10);
}
