// O laço de leitura contra uma balança falsa num pty: leituras numeradas, e
// desativar, reconfigurar e parar sem esperar o prazo da balança.
#include "protocol/LacoDeLeitura.h"

#include "platform/FormatoDeTrafego.h"
#include "protocol/ZelqBALClass.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Um prazo de recepção que nenhum teste aguentaria esperar: só a interrupção
// explica uma volta antes dele.
constexpr int PrazoSemFim = 600000;

TConfiguracaoDaBalanca Toledo(const std::string& porta) {
    TConfiguracaoDaBalanca cfg;
    cfg.porta = porta;
    return cfg;
}

// Guarda o tráfego que chega na thread do laço.
struct TOuvinte : IOuvinteDeTrafego {
    void Trafego(const TPedacoDeTrafego& p) noexcept override {
        std::lock_guard t(trava);
        pedacos.push_back(p);
    }
    size_t Quantos() {
        std::lock_guard t(trava);
        return pedacos.size();
    }
    // As linhas de evento (aberta, não abriu, perdida), com o tempo de cada uma.
    std::string Eventos() {
        std::lock_guard t(trava);
        std::string texto;
        for (const auto& p : pedacos)
            if (p.sentido == TSentido::Evento)
                texto += LinhasDeTrafego(p.quando - pedacos.front().quando, p);
        return texto;
    }
    std::mutex trava;
    std::vector<TPedacoDeTrafego> pedacos;
};

} // namespace

TEST(LacoDeLeitura, LeiturasNumeradasATodaFrenteEDescricao) {
    TAmbiente amb(',');
    TPty pty;
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    std::atomic<uint64_t> avisadas{0};
    TLacoDeLeitura laco([&](const TLeitura& l) { avisadas = l.numero; });
    EXPECT_EQ(laco.Ultima().numero, 0u);
    laco.Configurar(Toledo(pty.Nome()));
    EXPECT_FALSE(laco.Estado().ativo);
    laco.Ativar();
    const auto primeira = laco.EsperarLeitura(0, std::chrono::seconds(5));
    ASSERT_TRUE(primeira);
    const auto segunda = laco.EsperarLeitura(primeira->numero, std::chrono::seconds(5));
    ASSERT_TRUE(segunda);
    EXPECT_GT(segunda->numero, primeira->numero);
    EXPECT_GE(segunda->quando, primeira->quando);
    EXPECT_EQ(segunda->peso, 1.25);
    EXPECT_EQ(segunda->estado, TStatusBalanca::sbEstavel);
    EXPECT_EQ(segunda->modelo, "Toledo");
    EXPECT_EQ(segunda->dispositivo, pty.Dispositivo());
    EXPECT_TRUE(segunda->portaBoa);
    EXPECT_TRUE(segunda->falha.empty());
    EXPECT_TRUE(EsperarAte([&] { return avisadas >= segunda->numero; }));
    const TEstadoDoLaco e = laco.Estado();
    EXPECT_TRUE(e.ativo);
    EXPECT_EQ(e.descricao, "Toledo em " + pty.Nome() + " (" + pty.Dispositivo() + "), 9600 8N1");
    laco.Desativar();
    EXPECT_FALSE(laco.Estado().ativo);
    EXPECT_EQ(laco.Estado().dispositivo, "");
}

// Uma balança muda com um prazo sem fim: desativar, reconfigurar e parar voltam
// assim mesmo, e a leitura abandonada não vira leitura.
TEST(LacoDeLeitura, BalancaMudaNaoPrendeOsComandos) {
    for (const char* comando : {"desativar", "configurar", "parar", "destruir"}) {
        SCOPED_TRACE(comando);
        TAmbiente amb(',');
        TPty pty;
        TBalancaFalsa balanca(pty, {""});
        auto laco = std::make_unique<TLacoDeLeitura>();
        laco->DefinirPrazo(PrazoSemFim);
        TConfiguracaoDaBalanca cfg = Toledo(pty.Nome());
        laco->Configurar(cfg);
        laco->Ativar();
        // O pedido saiu: o laço está esperando a resposta.
        ASSERT_TRUE(EsperarAte([&] { return balanca.Pedidos() >= 1; }));
        const std::string c = comando;
        if (c == "desativar") {
            laco->Desativar();
            EXPECT_FALSE(laco->Estado().ativo);
        } else if (c == "configurar") {
            cfg.linha.bps = 4800;
            laco->Configurar(cfg);
            EXPECT_EQ(laco->Estado().linha.bps, 4800);
            EXPECT_EQ(laco->Estado().descricao,
                      "Toledo em " + pty.Nome() + " (" + pty.Dispositivo() + "), 4800 8N1");
        } else if (c == "parar") {
            laco->Parar();
        } else {
            laco.reset();
            continue;
        }
        EXPECT_EQ(laco->Ultima().numero, 0u);
    }
}

TEST(LacoDeLeitura, ConfiguracaoRecusadaEPortaQueNaoAbre) {
    TAmbiente amb(',');
    TPty pty;
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    // O tráfego diz cada tentativa de abrir, para quando a volta demorar (antes do
    // laço: vive mais que ele).
    TOuvinte trafego;
    TLacoDeLeitura laco;
    TConfiguracaoDaBalanca cfg = Toledo(pty.Nome());
    cfg.linha.bits = 4;
    EXPECT_EQ(MensagemDoErro([&] { laco.Configurar(cfg); }),
              "Valor deve estar na faixa de 5 a 8.\n"
              "Normalmente os equipamentos Seriais utilizam: 7 ou 8");
    // Nada mudou: a linha recusada não entra pela metade.
    EXPECT_EQ(laco.Estado().linha, TParametrosDeLinha{});

    // COM200 não leva a lugar nenhum: Ativar lança; com insistir vira leitura que falhou.
    laco.Configurar(Toledo("COM200"));
    EXPECT_NE(MensagemDoErro([&] { laco.Ativar(); }), "");
    EXPECT_FALSE(laco.Estado().ativo);
    TModoDeLeitura insistir;
    insistir.insistir = true;
    laco.DefinirOuvinte(&trafego);
    laco.Ativar(insistir);
    const auto falha = laco.EsperarLeitura(0, std::chrono::seconds(5));
    ASSERT_TRUE(falha);
    EXPECT_EQ(falha->lido, PesoFalha);
    EXPECT_FALSE(falha->falha.empty());
    EXPECT_FALSE(falha->portaBoa);
    // O link aparece (o adaptador ligado): a leitura volta sozinha.
    amb.LigarCom(200, pty.Dispositivo());
    EXPECT_TRUE(EsperarAte(
        [&] {
            const TLeitura l = laco.Ultima();
            return l.portaBoa && l.peso == 1.25;
        },
        10000))
        << "última: " << laco.Ultima().numero << " " << laco.Ultima().falha << "\n"
        << trafego.Eventos();
    // Mudar o modelo com a leitura ligada é recusado; a leitura segue.
    TConfiguracaoDaBalanca urano = Toledo("COM200");
    urano.modelo = TZelqBALModelo::balUrano;
    EXPECT_EQ(MensagemDoErro([&] { laco.Configurar(urano); }),
              "Não é possível mudar o Modelo com ZelqBAL Ativo");
    EXPECT_TRUE(laco.Estado().ativo);
    laco.DefinirOuvinte(nullptr);
}

TEST(LacoDeLeitura, QuantasLeiturasForemPedidasEOTrafegoDeQuemOuve) {
    TAmbiente amb(',');
    TPty pty;
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    TLacoDeLeitura laco;
    laco.DefinirIntervalo(std::chrono::milliseconds(0));
    laco.Configurar(Toledo(pty.Nome()));
    TOuvinte ouvinte;
    laco.DefinirOuvinte(&ouvinte);
    TModoDeLeitura tres;
    tres.leituras = 3;
    laco.Ativar(tres);
    ASSERT_TRUE(laco.EsperarLeitura(2, std::chrono::seconds(5)));
    // Depois da terceira o laço para de pedir, ainda ativo.
    EXPECT_FALSE(laco.EsperarLeitura(3, std::chrono::milliseconds(300)));
    EXPECT_EQ(balanca.Pedidos(), 3);
    EXPECT_TRUE(laco.Estado().ativo);
    EXPECT_NE(ouvinte.Quantos(), 0u);
    // Desligado o ouvinte, nada mais chega a ele.
    laco.DefinirOuvinte(nullptr);
    const size_t antes = ouvinte.Quantos();
    laco.Ativar(tres);
    ASSERT_TRUE(laco.EsperarLeitura(5, std::chrono::seconds(5)));
    EXPECT_EQ(ouvinte.Quantos(), antes);
    laco.Desativar();
}

// Um pty perdido e outro dispositivo no lugar, atrás do mesmo link COM7 (o
// simulador morto sem refazer o link; o kernel dá o número a outro programa). O
// outro chega por um link do meio, que o teste aponta: assim nenhum outro teste
// rodando junto disputa o número. Nenhum ENQ vai para lá, e a falha diz o que há
// no lugar; o link COM7 refeito (o simulador de volta) faz ler.
TEST(LacoDeLeitura, ReaberturaSoNoAparelhoPerdido) {
    TAmbiente amb(',');
    auto a = std::make_unique<TPty>();
    auto balancaA = std::make_unique<TBalancaFalsa>(*a, std::vector<std::string>{"\x02"
                                                                                 "01250\x03"});
    const std::string perdido = a->Dispositivo();
    const std::string meio = amb.Pasta() + "/balanca-do-caixa";
    std::filesystem::create_symlink(perdido, meio);
    amb.LigarCom(7, meio);
    TLacoDeLeitura laco;
    laco.Configurar(Toledo("COM7"));
    TModoDeLeitura insistir;
    insistir.insistir = true;
    laco.Ativar(insistir);
    ASSERT_TRUE(EsperarAte(
        [&] {
            const TLeitura l = laco.Ultima();
            return l.portaBoa && l.peso == 1.25;
        },
        10000));
    balancaA.reset();
    a.reset();
    ASSERT_TRUE(EsperarAte([&] { return !laco.Ultima().falha.empty(); }, 10000));
    TPty b;
    TBalancaFalsa balancaB(b, {"\x02"
                               "02500\x03"});
    std::filesystem::remove(meio);
    std::filesystem::create_symlink(b.Dispositivo(), meio);
    ASSERT_TRUE(EsperarAte(
        [&] {
            return laco.Ultima().falha.find("criado depois que " + perdido) != std::string::npos;
        },
        15000))
        << laco.Ultima().falha;
    EXPECT_EQ(balancaB.Pedidos(), 0);
    EXPECT_FALSE(laco.Ultima().portaBoa);
    // O link refeito é o sinal de que o aparelho é este.
    amb.LigarCom(7, meio);
    EXPECT_TRUE(EsperarAte(
        [&] {
            const TLeitura l = laco.Ultima();
            return l.portaBoa && l.peso == 2.5;
        },
        10000))
        << laco.Ultima().falha;
}

// Ouvindo uma balança que manda sozinha, devagar: um Desativar no meio de um
// quadro abandona a leitura, que nunca é publicada (nem como falha).
TEST(LacoDeLeitura, OuvindoALeituraAbandonadaPeloDesativarNaoSai) {
    TAmbiente amb(',');
    TPty pty;
    std::mutex trava;
    std::vector<TLeitura> publicadas;
    TLacoDeLeitura laco([&](const TLeitura& l) {
        std::lock_guard t(trava);
        publicadas.push_back(l);
    });
    laco.Configurar(Toledo(pty.Nome()));
    // O laço recebeu só o STX: está no meio do quadro, esperando o resto.
    struct TMeioDoQuadro : IOuvinteDeTrafego {
        void Trafego(const TPedacoDeTrafego& p) noexcept override {
            if (p.sentido == TSentido::Recepcao && p.dados == "\x02")
                ++vezes;
        }
        std::atomic<int> vezes{0};
    } meio;
    laco.DefinirOuvinte(&meio);
    std::atomic<bool> parar{false};
    std::thread balanca([&] {
        while (!parar) {
            pty.Escrever("\x02");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pty.Escrever("01250\x03");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    TModoDeLeitura ouvir;
    ouvir.ouvir = true;
    for (int vez = 0; vez < 3; ++vez) {
        SCOPED_TRACE(vez);
        laco.Ativar(ouvir);
        const int antes = meio.vezes;
        ASSERT_TRUE(EsperarAte([&] { return meio.vezes > antes; }));
        laco.Desativar();
    }
    parar = true;
    balanca.join();
    laco.DefinirOuvinte(nullptr);
    std::lock_guard t(trava);
    for (const TLeitura& l : publicadas)
        EXPECT_EQ(l.peso, 1.25) << l.numero << ": " << l.falha;
}
