// O que só a porta de verdade mostra (um pty e uma balança falsa): a recepção por
// linhas, o limite de linha, a sobra lida pela monitoração. O resto do ciclo de
// cada protocolo roda no transporte de memória (CicloDePedidoTest).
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

} // namespace

TEST_F(Protocolo, FilizolaSemTempoNaoPedeNada) {
    Usar(TZelqBALModelo::balFilizola);
    TBalancaFalsa balanca(pty, {"01250"});
    EXPECT_DOUBLE_EQ(bal.LePeso(0), 0);
    EXPECT_EQ(balanca.Recebido(), "");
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
