#include "platform/Temporizador.h"
#include "platform/Erros.h"
#include "platform/Mensagens.h"
#include "platform/Prazo.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zelq;
using zelq::teste::EsperarAte;
using zelq::teste::EsperarTiques;

TEST(Temporizador, LigaDesligaEIntervaloZero) {
    TTimer t(nullptr);
    int disparos = 0;
    t.SetOnTimer([&] { ++disparos; });
    EXPECT_TRUE(t.Enabled());
    t.SetEnabled(false);
    t.SetInterval(5);
    EXPECT_FALSE(t.Rodando());
    t.SetEnabled(true);
    EXPECT_TRUE(EsperarAte([&] { return disparos >= 3; }));
    t.SetEnabled(false);
    const int parado = disparos;
    EsperarTiques(10, 5);        // dez intervalos do temporizador desligado
    EXPECT_EQ(disparos, parado); // desligar descarta o que estava pendente
    t.SetInterval(0);
    t.SetEnabled(true);
    EXPECT_FALSE(t.Rodando()); // intervalo 0 não dispara
}

TEST(Temporizador, ExcecaoDoTratadorVaiParaORelatorioSemEmpilhar) {
    TGravadorMensagens caixas;
    TTimer a(nullptr), b(nullptr);
    int errosB = 0;
    // A primeira caixa fica "aberta" (laço aninhado) enquanto o outro temporizador falha.
    caixas.AoExibir = [&](const TMensagem&) { EsperarAte([&] { return errosB >= 5; }); };
    a.SetInterval(5);
    a.SetOnTimer([&] {
        a.SetEnabled(false);
        throw EZelqErro("falhou");
    });
    b.SetInterval(5);
    b.SetOnTimer([&] {
        ++errosB;
        throw EZelqErro("outro");
    });
    EXPECT_TRUE(EsperarAte([&] { return !caixas.Mensagens.empty() && errosB >= 5; }));
    b.SetEnabled(false);
    ASSERT_FALSE(caixas.Mensagens.empty());
    EXPECT_EQ(caixas.Mensagens[0].Titulo, "BalancasZELQ");
    EXPECT_EQ(caixas.Mensagens[0].Icone, TIconeMensagem::Erro);
    // Com a primeira caixa aberta, os outros erros não abriram caixas por cima.
    EXPECT_EQ(caixas.Mensagens.size(), 1u);
}

TEST(Temporizador, DestruidoDentroDoProprioDisparo) {
    auto* t = new TTimer(nullptr);
    bool disparou = false;
    t->SetInterval(1);
    t->SetOnTimer([&] {
        disparou = true;
        delete t;
    });
    EXPECT_TRUE(EsperarAte([&] { return disparou; }));
    EsperarTiques(5, 1); // o QTimer sai depois, sem falha
}

TEST(Prazo, FaltaEExcessoNuncaNegativos) {
    using namespace std::chrono_literals;
    const zelq::TPrazo jaPassou(-5ms);
    EXPECT_TRUE(jaPassou.Passou());
    EXPECT_EQ(jaPassou.Falta(), 0ms);
    EXPECT_EQ(jaPassou.FaltaMs(), 0);
    const zelq::TPrazo longe = zelq::TPrazo::EmMs(60000);
    EXPECT_FALSE(longe.Passou());
    EXPECT_GT(longe.Falta(), 50000ms);
    EXPECT_EQ(longe.Excesso(), 0ms);
    const zelq::TPrazo curto(1ms);
    EXPECT_TRUE(EsperarAte([&] { return curto.Passou(); }));
    EXPECT_EQ(curto.FaltaMs(), 0);
}

// Criado fora da thread da janela (o componente na thread do laço de leitura),
// um temporizador nunca arma o relógio dela: nem o contador existe.
TEST(Temporizador, DeOutraThreadNaoTocaORelogioDaJanela) {
    bool rodando = true;
    std::thread([&] {
        TTimer t(nullptr);
        t.SetInterval(5);
        t.SetEnabled(false);
        t.SetEnabled(true);
        rodando = t.Rodando();
    }).join();
    EXPECT_FALSE(rodando);
    TTimer daJanela(nullptr);
    daJanela.SetInterval(5);
    daJanela.SetEnabled(false);
    daJanela.SetEnabled(true);
    EXPECT_TRUE(daJanela.Rodando());
}
