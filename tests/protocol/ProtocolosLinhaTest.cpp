// Filizola, Urano, Toledo 2180 e LucasTec pela porta, contra uma balança falsa.
#include "protocol/ZelqBAL.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct Protocolo : ::testing::Test {
    void Usar(TZelqBALModelo modelo) {
        bal.SetModelo(modelo);
        bal.SetPorta(pty.Nome());
        bal.Ativar();
    }
    TAmbiente amb{','};
    TPty pty;
    TZelqBAL bal{nullptr};
};

std::string Linhas2180(std::initializer_list<const char*> pesos) {
    std::string s;
    for (const char* p : pesos)
        s += std::string("P") + "`" + p + "xyz\r";
    return s;
}

std::string LinhaLucas(const char* liquido, const char* tara, const char* bruto) {
    return std::string("lixo\x02") + "P " + liquido + " kg L " + tara + " kg T " + bruto +
           " kg B \r";
}

} // namespace

TEST_F(Protocolo, FilizolaInsisteAteUmPesoPositivo) {
    Usar(TZelqBALModelo::balFilizola);
    TBalancaFalsa balanca(pty, {"IIIII", "\x02"
                                         "01250\x03"});
    EXPECT_DOUBLE_EQ(bal.LePeso(2000), 1.25);
    EXPECT_EQ(balanca.Pedidos(), 2);
}

TEST_F(Protocolo, FilizolaComZeroGastaOPrazoInteiro) {
    Usar(TZelqBALModelo::balFilizola);
    TBalancaFalsa balanca(pty, {"\x02"
                                "00000\x03"});
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_DOUBLE_EQ(bal.LePeso(600), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(600));
    EXPECT_GE(balanca.Pedidos(), 2);
}

TEST_F(Protocolo, FilizolaSemTempoNaoPedeNada) {
    Usar(TZelqBALModelo::balFilizola);
    TBalancaFalsa balanca(pty, {"01250"});
    EXPECT_DOUBLE_EQ(bal.LePeso(0), 0);
    EXPECT_EQ(balanca.Recebido(), "");
}

TEST_F(Protocolo, UranoRespostas) {
    Usar(TZelqBALModelo::balUrano);
    struct Caso {
        const char* resposta;
        double esperado;
    } casos[] = {{"A PESO: 1.250 kg", 1.25}, {"  PESO: 1.250 kg", -1}, {"A PESO:-1.250 kg", -2}};
    for (const auto& c : casos) {
        TBalancaFalsa balanca(pty, {c.resposta});
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), c.esperado) << c.resposta;
    }
}

TEST_F(Protocolo, Toledo2180CincoLinhas) {
    Usar(TZelqBALModelo::balToledo2180);
    struct Caso {
        std::string linhas;
        double esperado;
    } casos[] = {
        {Linhas2180({"001250", "001250", "001250", "001250", "001250"}), 125},
        {Linhas2180({"001250", "001250", "001260", "001260", "001260"}), 126},
        {Linhas2180({"001250", "001250", "001250", "001250", "001260"}), -1},
        {"a\rb\rc\rd\re\r", -9}, // linhas sem peso: falha, não 0 kg
    };
    for (const auto& c : casos) {
        TBalancaFalsa balanca(pty, {c.linhas});
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), c.esperado) << c.linhas;
    }
    TBalancaFalsa duas(pty, {Linhas2180({"001250", "001270"})});
    EXPECT_DOUBLE_EQ(bal.LePeso(150), -9);
    EXPECT_EQ(bal.UltimaResposta(), "P`001270xyz"); // a última linha antes da falha
}

TEST_F(Protocolo, Toledo2180EmPedacosESobraLidaPelaMonitoracao) {
    Usar(TZelqBALModelo::balToledo2180);
    const std::string tudo =
        Linhas2180({"001250", "001250", "001250", "001250", "001250"}) + "P`0020";
    {
        std::jthread balanca([&] {
            pty.Ler(1);
            for (size_t i = 0; i < tudo.size(); i += 7) {
                pty.Escrever(tudo.substr(i, 7));
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            }
        });
        EXPECT_DOUBLE_EQ(bal.LePeso(500), 125);
    }
    // O que veio depois do quinto CR fica para a próxima recepção (a monitoração).
    std::vector<double> lidos;
    bal.SetOnLePeso([&](double p, const std::string&) { lidos.push_back(p); });
    bal.SetIntervalo(20);
    bal.SetMonitorarBalanca(true);
    pty.Escrever("00xyz\r" + Linhas2180({"002000", "002000", "002000", "002000"}));
    ASSERT_TRUE(EsperarAte([&] { return !lidos.empty(); }));
    EXPECT_DOUBLE_EQ(lidos[0], 200);
}

TEST_F(Protocolo, LucasTecQuatroLinhas) {
    Usar(TZelqBALModelo::balLucasTec);
    const std::string y = LinhaLucas("0.500", "0.100", "0.600");
    struct Caso {
        std::string linhas;
        double esperado;
    } casos[] = {
        {LinhaLucas("9.999", "0", "9.999") + y + y + y, 0.5},
        {y + y + y + LinhaLucas("0.000", "0.000", "0.600"), -1},
        {y + LinhaLucas("0", "0.7", "0.6") + LinhaLucas("0", "0.7", "0.6") +
             LinhaLucas("0", "0.7", "0.6"),
         -2},
    };
    for (const auto& c : casos) {
        TBalancaFalsa balanca(pty, {c.linhas});
        EXPECT_DOUBLE_EQ(bal.LePeso(1000), c.esperado);
    }
    EXPECT_EQ(bal.UltimaResposta(), "P 0 kg L 0.7 kg T 0.6 kg B ");
    TBalancaFalsa duas(pty, {y + y});
    EXPECT_DOUBLE_EQ(bal.LePeso(150), -9);
    EXPECT_EQ(bal.UltimaResposta(), "Communication error 9997: Timeout during operation");
}

TEST_F(Protocolo, FluxoSemCRNaoPrendeALeitura) {
    // Balança em modo contínuo com o modelo ou a velocidade errados: nunca manda CR.
    for (auto modelo : {TZelqBALModelo::balLucasTec, TZelqBALModelo::balToledo2180}) {
        bal.Desativar();
        Usar(modelo);
        {
            // O jthread pede parada e junta ao sair do bloco, em qualquer caminho.
            std::jthread jorro([&](std::stop_token parar) {
                const std::string cincos(64, '5');
                while (!parar.stop_requested()) {
                    // Sem bloquear: com a fila cheia o jorro só perde bytes.
                    [[maybe_unused]] auto n = ::write(pty.Mestre(), cincos.data(), cincos.size());
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            EXPECT_DOUBLE_EQ(bal.LePeso(1000), -9);
        }
        if (modelo == TZelqBALModelo::balLucasTec) {
            EXPECT_EQ(bal.UltimaResposta(),
                      "Communication error 9996: Maximal buffer length exceeded");
        }
    }
}

TEST_F(Protocolo, QuadroAindaChegandoDepoisDaPausaEEsperado) {
    struct Caso {
        TZelqBALModelo modelo;
        const char* comeco;
        const char* resto;
    } casos[] = {
        {TZelqBALModelo::balToledo,
         "\x02"
         "01",
         "250\x03"},
        {TZelqBALModelo::balToledo,
         "\x02"
         "01",
         "250\r"},
        {TZelqBALModelo::balFilizola,
         "\x02"
         "01",
         "250\x03"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resto);
        bal.Desativar();
        Usar(c.modelo);
        // O começo chega logo; o resto, bem depois da pausa de 200 ms do protocolo.
        std::jthread balanca([&] {
            pty.Ler(1);
            pty.Escrever(c.comeco);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            pty.Escrever(c.resto);
        });
        EXPECT_DOUBLE_EQ(bal.LePeso(2000), 1.25); // nunca 0,001 "estável"
    }
}

// O começo de 01250 não é 0,001 kg: sem o fim do quadro no prazo, é falha.
TEST_F(Protocolo, QuadroQueNuncaTerminaEFalhaNoFimDoPrazo) {
    Usar(TZelqBALModelo::balToledo);
    TBalancaFalsa balanca(pty, {"\x02"
                                "01"});
    EXPECT_DOUBLE_EQ(bal.LePeso(300), -9);
    EXPECT_EQ(bal.UltimaResposta(), "\x02"
                                    "01");
}

TEST_F(Protocolo, LinhaQuePingaTerminaNoPrazoDaLinha) {
    for (auto modelo : {TZelqBALModelo::balLucasTec, TZelqBALModelo::balToledo2180}) {
        bal.Desativar();
        Usar(modelo);
        // Um byte a cada 50 ms, sem CR: cada espera cabe no prazo, a linha não.
        std::jthread pinga([&](std::stop_token parar) {
            while (!parar.stop_requested()) {
                pty.Escrever("5");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const auto inicio = std::chrono::steady_clock::now();
        EXPECT_DOUBLE_EQ(bal.LePeso(300), -9);
        // Folgado de propósito: sem o prazo por linha seriam quase 2 minutos.
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
    }
}

// Pela porta, o que a balança não disse nunca vira peso: letras desconhecidas,
// ruído e quadros cortados falham; letras conhecidas e quadros sem STX que
// terminam direito valem.
TEST_F(Protocolo, SoOQueABalancaDisseViraLeitura) {
    using M = TZelqBALModelo;
    struct Caso {
        M modelo;
        std::string resposta;
        double esperado;
    } casos[] = {
        {M::balToledo, "\x02XYZ\x03", -9},
        {M::balToledo, "\xd8\xea\xe8\xea\xea\xea\xd9", -9},
        {M::balToledo, "hello", -9},
        {M::balToledo,
         "\x02"
         "015",
         -9},
        {M::balToledo, "01250\r", 1.25},
        {M::balToledo, "IIIII", -1},
        {M::balToledo, "\x02SSSSS\x03", -10},
        {M::balFilizola, "\x02nan\x03", -9},
        {M::balFilizola,
         "\x02"
         "015",
         -9},
        {M::balFilizola, "01250\x03", 1.25},
        {M::balFilizola, "IIIII", -1},
        {M::balUrano, "A PESO: SSSSS kg", -9},
        {M::balUrano, "A PESO: 1.5.0 kg", -9},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta);
        bal.Desativar();
        Usar(c.modelo);
        TBalancaFalsa balanca(pty, {c.resposta});
        EXPECT_DOUBLE_EQ(bal.LePeso(300), c.esperado);
        EXPECT_EQ(bal.UltimaResposta(), c.resposta);
    }
}

// Uma linha que entrega um byte de cada vez, devagar: nenhuma leitura vê o
// quadro inteiro, e nenhuma vira peso (antes: 0, 0,001 e 0,005 kg estáveis).
TEST_F(Protocolo, LinhaQueEntregaUmByteDeCadaVezNuncaDaPeso) {
    for (auto modelo : {TZelqBALModelo::balToledo, TZelqBALModelo::balFilizola}) {
        SCOPED_TRACE(static_cast<int>(modelo));
        bal.Desativar();
        Usar(modelo);
        std::jthread pinga([&](std::stop_token parar) {
            const std::string quadro = "\x02"
                                       "01500\x03";
            for (size_t i = 0; !parar.stop_requested(); i = (i + 1) % quadro.size()) {
                pty.Escrever(quadro.substr(i, 1));
                for (int t = 0; t < 30 && !parar.stop_requested(); ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        for (int leitura = 0; leitura < 3; ++leitura)
            EXPECT_DOUBLE_EQ(bal.LePeso(400), -9) << bal.UltimaResposta();
    }
}
