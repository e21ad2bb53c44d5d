// O ciclo de pedido de cada driver num transporte de memória: a ordem exata de
// purga, pedido, pausa e leitura, e quanto tempo (do transporte) cada leitura
// gasta, sem pty e sem depender da carga da máquina. E a sondagem da detecção,
// que pede pelo mesmo ciclo.
#include "device/ZelqDevice.h"
#include "platform/Texto.h"
#include "platform/TransporteEmMemoria.h"
#include "protocol/Sonda.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace zelq;
using namespace zelq::teste;
using namespace std::chrono_literals;

namespace {

// Um driver ligado a um transporte de memória; a balança responde a cada ENQ
// com 'resposta' depois de 'atraso'.
struct Ciclo {
    explicit Ciclo(TZelqBALModelo modelo) {
        bal.SetModelo(modelo);
        bal.SetPorta("");
        bal.Device()->DefinirTransporte(&linha);
    }
    void Responder(std::string resposta, std::chrono::milliseconds atraso = 5ms) {
        linha.DefinirPar([=](TTransporteEmMemoria& l, const std::string& recebido) {
            if (recebido == std::string(1, ENQ))
                l.Chegar(atraso, resposta);
        });
    }
    double Ler(int timeout) {
        bal.BAL()->SetAtivo(true);
        return bal.BAL()->LePeso(timeout);
    }
    TAmbiente amb{','};
    TTransporteEmMemoria linha;
    TZelqBAL bal{nullptr};
};

std::chrono::milliseconds Ms(std::chrono::microseconds us) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(us);
}

} // namespace

TEST(CicloDePedido, UmPedidoPorLeituraNaOrdemDoProtocolo) {
    struct Caso {
        TZelqBALModelo modelo;
        std::string resposta;
        double peso;
        std::vector<std::string> historico;
    };
    const std::vector<Caso> casos = {
        {TZelqBALModelo::balToledo,
         "\x02"
         "01250\x03",
         1.25,
         {"purga", "envio 05", "espera 200", "recebe 02 30 31 32 35 30 03"}},
        {TZelqBALModelo::balFilizola,
         "\x02"
         "01250\x03",
         1.25,
         {"purga", "envio 05", "espera 200", "recebe 02 30 31 32 35 30 03"}},
        {TZelqBALModelo::balUrano,
         "E PESO: 1,250 kg\r\n",
         1.25,
         {"purga", "envio 05", "espera 200",
          "recebe 45 20 50 45 53 4f 3a 20 31 2c 32 35 30 20 6b 67 0d 0a"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(NomeDoModelo(c.modelo));
        Ciclo ciclo(c.modelo);
        ciclo.Responder(c.resposta);
        EXPECT_EQ(ciclo.Ler(1000), c.peso);
        EXPECT_EQ(ciclo.linha.Historico(), c.historico);
        // A leitura toda é a pausa: a resposta já estava lá quando ela acabou.
        EXPECT_EQ(Ms(ciclo.linha.Decorrido()), 200ms);
    }
}

TEST(CicloDePedido, QuadroCortadoEsperaOrestoAtePrazoDaRecepcao) {
    Ciclo ciclo(TZelqBALModelo::balToledo);
    ciclo.linha.DefinirPar([](TTransporteEmMemoria& l, const std::string&) {
        l.Chegar(5ms, "\x02"
                      "012");
        l.Chegar(450ms, "50\x03");
    });
    EXPECT_EQ(ciclo.Ler(1000), 1.25);
    EXPECT_EQ(Ms(ciclo.linha.Decorrido()), 450ms);

    // O resto que não vem no prazo: vale o que chegou, e um número cortado é falha.
    Ciclo cortado(TZelqBALModelo::balToledo);
    cortado.Responder("\x02"
                      "012");
    EXPECT_EQ(cortado.Ler(300), PesoFalha);
    EXPECT_EQ(cortado.bal.UltimaResposta(), "\x02"
                                            "012");
    EXPECT_EQ(Ms(cortado.linha.Decorrido()), 500ms); // pausa + prazo inteiro
}

TEST(CicloDePedido, BalancaMudaCustaPausaMaisPrazo) {
    for (const auto modelo : {TZelqBALModelo::balToledo, TZelqBALModelo::balUrano}) {
        SCOPED_TRACE(NomeDoModelo(modelo));
        Ciclo ciclo(modelo);
        EXPECT_EQ(ciclo.Ler(300), PesoFalha);
        EXPECT_EQ(Ms(ciclo.linha.Decorrido()), 500ms);
        EXPECT_EQ(ciclo.linha.Historico().back(), "nada em 300");
    }
}

TEST(CicloDePedido, FilizolaPedeDeNovoAteUmPesoOuOPrazo) {
    // Instável duas vezes, depois o peso: três pedidos, cada um com a sua pausa.
    Ciclo ciclo(TZelqBALModelo::balFilizola);
    int pedidos = 0;
    ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
        l.Chegar(5ms, ++pedidos < 3 ? "IIIII"
                                    : "\x02"
                                      "01250\x03");
    });
    EXPECT_EQ(ciclo.Ler(2000), 1.25);
    EXPECT_EQ(pedidos, 3);
    EXPECT_EQ(Ms(ciclo.linha.Decorrido()), 600ms);

    // Só instável: pede enquanto o prazo não passa e devolve -1.
    Ciclo instavel(TZelqBALModelo::balFilizola);
    instavel.Responder("IIIII");
    EXPECT_EQ(instavel.Ler(1000), PesoInstavel);
    EXPECT_EQ(Ms(instavel.linha.Decorrido()), 1000ms);
}

// Linhas que não dizem peso são falha (-9) e a resposta guardada é a linha sem
// peso, para a dica de resposta ilegível; as linhas descartadas não contam.
TEST(CicloDePedido, FilizolaPedeDeNovoNoRitmoDoProtocolo) {
    // Com a pausa adaptativa a resposta acaba em poucos ms, mas o próximo ENQ
    // sai só 200 ms depois do anterior: cinco pedidos num segundo, não centenas.
    for (const auto pausa : {TPausaDoPedido::Fixa, TPausaDoPedido::Adaptativa}) {
        SCOPED_TRACE(pausa == TPausaDoPedido::Fixa ? "fixa" : "adaptativa");
        Ciclo ciclo(TZelqBALModelo::balFilizola);
        ciclo.bal.SetPausaDoPedido(pausa);
        int pedidos = 0;
        ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
            ++pedidos;
            l.Chegar(5ms, "\x02"
                          "00000\x03");
        });
        EXPECT_EQ(ciclo.Ler(1000), 0);
        EXPECT_EQ(pedidos, 5);
    }
    // O primeiro peso positivo volta assim que a resposta acaba.
    Ciclo ciclo(TZelqBALModelo::balFilizola);
    ciclo.bal.SetPausaDoPedido(TPausaDoPedido::Adaptativa);
    int pedidos = 0;
    ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
        l.Chegar(5ms, ++pedidos < 2 ? "\x02"
                                      "00000\x03"
                                    : "\x02"
                                      "01250\x03");
    });
    EXPECT_EQ(ciclo.Ler(1000), 1.25);
    EXPECT_EQ(Ms(ciclo.linha.Decorrido()), 205ms);
}

// O ritmo vale até o prazo: cada ENQ sai pelo menos 200 ms depois do anterior, e
// nenhum sai sem tempo para a resposta mais curta (o campo e o ETX, 6,25 ms a 9600
// bps) antes do prazo. A resposta que chega aos poucos deixa frações de ms no
// relógio, e perto do prazo a espera arredondada dava zero: ENQ em rajada.
TEST(CicloDePedido, FilizolaNaoPedeEmRajadaNoFimDoPrazo) {
    const std::string vazio = "\x02"
                              "00000\x03";
    struct Caso {
        int timeout;
        size_t pedidos;
    } casos[] = {{1000, 5}, {1001, 5}, {1006, 5}, {1008, 6}};
    for (const auto pausa : {TPausaDoPedido::Fixa, TPausaDoPedido::Adaptativa})
        for (const bool aosPoucos : {false, true})
            for (const auto& c : casos) {
                SCOPED_TRACE(std::string(pausa == TPausaDoPedido::Fixa ? "fixa" : "adaptativa") +
                             (aosPoucos ? ", aos poucos, " : ", de uma vez, ") +
                             std::to_string(c.timeout));
                Ciclo ciclo(TZelqBALModelo::balFilizola);
                ciclo.bal.SetPausaDoPedido(pausa);
                std::vector<std::chrono::microseconds> enq;
                ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
                    enq.push_back(l.Decorrido());
                    if (aosPoucos)
                        l.ChegarAosPoucos(1ms, vazio, 1042us);
                    else
                        l.Chegar(5ms, vazio);
                });
                EXPECT_EQ(ciclo.Ler(c.timeout), 0);
                EXPECT_EQ(enq.size(), c.pedidos);
                for (size_t i = 1; i < enq.size(); ++i)
                    EXPECT_GE(enq[i] - enq[i - 1], 200ms) << i;
                ASSERT_FALSE(enq.empty());
                EXPECT_LE(enq.back() + 6250us, std::chrono::milliseconds(c.timeout));
            }
    // Uma Filizola lenta, cuja resposta ao último ENQ antes do prazo chega 250 ms
    // depois dele, ainda conta: o ENQ sai em 1000 ms, a pausa passa do prazo em
    // 100 ms, e a recepção espera esses 100 ms.
    for (const auto pausa : {TPausaDoPedido::Fixa, TPausaDoPedido::Adaptativa}) {
        SCOPED_TRACE(pausa == TPausaDoPedido::Fixa ? "lenta, fixa" : "lenta, adaptativa");
        Ciclo ciclo(TZelqBALModelo::balFilizola);
        ciclo.bal.SetPausaDoPedido(pausa);
        int pedidos = 0;
        ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
            if (++pedidos < 6)
                l.Chegar(5ms, vazio);
            else
                l.Chegar(250ms, "\x02"
                                "01250\x03");
        });
        EXPECT_EQ(ciclo.Ler(1100), 1.25);
        EXPECT_EQ(pedidos, 6);
    }
}

TEST(CicloDePedido, ProtocolosDeLinhaSemPesoSaoFalha) {
    const std::string lucas = "\x02P 1.250 kg L 0.000 kg T 1.250 kg B \r";
    const std::string t2180 = "P`001250\r";
    struct Caso {
        const char* nome;
        TZelqBALModelo modelo;
        std::string linhas;
        double peso;
        std::string resposta;
    };
    const std::vector<Caso> casos = {
        {"2180 lixo", TZelqBALModelo::balToledo2180, "lixo\rlixo\rlixo\rlixo\rlixo\r", PesoFalha,
         "lixo"},
        {"2180 ilegível", TZelqBALModelo::balToledo2180,
         t2180 + t2180 + t2180 + "\xd8\xea\r" + t2180, PesoFalha, "\xd8\xea"},
        {"2180 lixo descartado", TZelqBALModelo::balToledo2180,
         "lixo\rlixo\r" + t2180 + t2180 + t2180, 125, "P`001250"},
        {"LucasTec ruído", TZelqBALModelo::balLucasTec, "ruido\rruido\rruido\rruido\r", PesoFalha,
         "ruido"},
        {"LucasTec sem bruto", TZelqBALModelo::balLucasTec,
         lucas + lucas + "\x02P 1.250 kg L 0.000 kg T\r" + lucas, PesoFalha,
         "P 1.250 kg L 0.000 kg T"},
        {"LucasTec primeira descartada", TZelqBALModelo::balLucasTec,
         "ruido\r" + lucas + lucas + lucas, 1.25, "P 1.250 kg L 0.000 kg T 1.250 kg B "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ciclo ciclo(c.modelo);
        ciclo.Responder(c.linhas);
        EXPECT_EQ(ciclo.Ler(500), c.peso);
        EXPECT_EQ(ciclo.bal.UltimaResposta(), c.resposta);
    }
}

namespace {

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

// A resposta inteira de cada protocolo, lida pelo ciclo de pedido: o valor e a
// resposta guardada.
TEST(CicloDePedido, RespostasDeCadaProtocolo) {
    using M = TZelqBALModelo;
    const std::string y = LinhaLucas("0.500", "0.100", "0.600");
    const std::string tara = LinhaLucas("0", "0.7", "0.6");
    struct Caso {
        M modelo;
        std::string resposta;
        double peso;
        std::optional<std::string> guardada; // sem valor: a própria resposta
    };
    const std::vector<Caso> casos = {
        {M::balUrano, "A PESO: 1.250 kg", 1.25, {}},
        {M::balUrano, "  PESO: 1.250 kg", -1, {}},
        {M::balUrano, "A PESO:-1.250 kg", -2, {}},
        {M::balUrano, "A PESO: SSSSS kg", -9, {}},
        {M::balUrano, "A PESO: 1.5.0 kg", -9, {}},
        {M::balToledo2180, Linhas2180({"001250", "001250", "001250", "001250", "001250"}), 125,
         "P`001250xyz"},
        {M::balToledo2180, Linhas2180({"001250", "001250", "001260", "001260", "001260"}), 126,
         "P`001260xyz"},
        {M::balToledo2180, Linhas2180({"001250", "001250", "001250", "001250", "001260"}), -1,
         "P`001260xyz"},
        {M::balLucasTec, LinhaLucas("9.999", "0", "9.999") + y + y + y, 0.5,
         "P 0.500 kg L 0.100 kg T 0.600 kg B "},
        {M::balLucasTec, y + y + y + LinhaLucas("0.000", "0.000", "0.600"), -1,
         "P 0.000 kg L 0.000 kg T 0.600 kg B "},
        {M::balLucasTec, y + tara + tara + tara, -2, "P 0 kg L 0.7 kg T 0.6 kg B "},
        // O que a balança não disse nunca vira peso; letras conhecidas e quadros sem
        // STX que terminam direito valem.
        {M::balToledo, "\x02XYZ\x03", -9, {}},
        {M::balToledo, "\xd8\xea\xe8\xea\xea\xea\xd9", -9, {}},
        {M::balToledo, "hello", -9, {}},
        {M::balToledo, "01250\r", 1.25, {}},
        {M::balToledo, "IIIII", -1, {}},
        {M::balToledo, "\x02SSSSS\x03", -10, {}},
        {M::balFilizola, "\x02nan\x03", -9, {}},
        {M::balFilizola, "01250\x03", 1.25, {}},
        {M::balFilizola, "IIIII", -1, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(BytesEmHex(c.resposta, " "));
        Ciclo ciclo(c.modelo);
        ciclo.Responder(c.resposta);
        EXPECT_EQ(ciclo.Ler(300), c.peso);
        EXPECT_EQ(ciclo.bal.UltimaResposta(), c.guardada.value_or(c.resposta));
    }
}

// Linhas que param de chegar: a 2180 guarda a última linha recebida, a LucasTec a
// mensagem do prazo.
TEST(CicloDePedido, ProtocolosDeLinhaQueParamNoMeio) {
    Ciclo t2180(TZelqBALModelo::balToledo2180);
    t2180.Responder(Linhas2180({"001250", "001270"}));
    EXPECT_EQ(t2180.Ler(150), PesoFalha);
    EXPECT_EQ(t2180.bal.UltimaResposta(), "P`001270xyz");

    Ciclo lucas(TZelqBALModelo::balLucasTec);
    const std::string y = LinhaLucas("0.500", "0.100", "0.600");
    lucas.Responder(y + y);
    EXPECT_EQ(lucas.Ler(150), PesoFalha);
    EXPECT_EQ(lucas.bal.UltimaResposta(), "Communication error 9997: Timeout during operation");
}

// Um quadro cujo resto chega bem depois da pausa é esperado até o prazo, na Toledo
// (ETX ou CR) e na Filizola: nunca 0,001 "estável".
TEST(CicloDePedido, QuadroAindaChegandoDepoisDaPausaEEsperado) {
    struct Caso {
        TZelqBALModelo modelo;
        const char* resto;
    } casos[] = {
        {TZelqBALModelo::balToledo, "250\x03"},
        {TZelqBALModelo::balToledo, "250\r"},
        {TZelqBALModelo::balFilizola, "250\x03"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resto);
        Ciclo ciclo(c.modelo);
        ciclo.linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) {
            l.Chegar(5ms, "\x02"
                          "01");
            l.Chegar(400ms, c.resto);
        });
        EXPECT_EQ(ciclo.Ler(2000), 1.25);
    }
}

// Uma linha que entrega um byte a cada 300 ms: nenhuma leitura vê o quadro
// inteiro, e nenhuma vira peso (0, 0,001 ou 0,005 kg estáveis).
TEST(CicloDePedido, LinhaQueEntregaUmByteDeCadaVezNuncaDaPeso) {
    for (const auto modelo : {TZelqBALModelo::balToledo, TZelqBALModelo::balFilizola}) {
        SCOPED_TRACE(NomeDoModelo(modelo));
        Ciclo ciclo(modelo);
        std::string pingos;
        for (int i = 0; i < 40; ++i)
            pingos += "\x02"
                      "01500\x03";
        ciclo.linha.ChegarAosPoucos(0ms, pingos, 300ms);
        for (int leitura = 0; leitura < 3; ++leitura)
            EXPECT_EQ(ciclo.Ler(400), PesoFalha) << BytesEmHex(ciclo.bal.UltimaResposta(), " ");
    }
}

TEST(CicloDePedido, ProtocolosDeLinhaTemPrazoPorLinhaInteira) {
    // A LucasTec lê quatro linhas e vale quando as três últimas concordam.
    Ciclo lucas(TZelqBALModelo::balLucasTec);
    std::string quatro;
    for (int i = 0; i < 4; ++i)
        quatro += "\x02P 1.250 kg L 0.000 kg T 1.250 kg B \r";
    lucas.Responder(quatro);
    EXPECT_EQ(lucas.Ler(500), 1.25);

    // Uma balança que pinga um byte a cada 100 ms nunca fecha a linha no prazo:
    // a leitura acaba no prazo da linha, não a cada byte.
    Ciclo pinga(TZelqBALModelo::balToledo2180);
    pinga.linha.DefinirPar([](TTransporteEmMemoria& l, const std::string&) {
        l.ChegarAosPoucos(0ms, std::string(50, '0'), 100ms);
    });
    EXPECT_EQ(pinga.Ler(500), PesoFalha);
    EXPECT_LT(Ms(pinga.linha.Decorrido()), 1000ms);
}

TEST(Sondagem, UmPedidoLeOQuadroQueOsProtocolosConhecem) {
    struct Caso {
        const char* nome;
        std::function<void(TTransporteEmMemoria&)> balanca;
        std::optional<TZelqBALModelo> modelo;
        double peso;
    };
    const std::vector<Caso> casos = {
        {"Toledo na hora",
         [](TTransporteEmMemoria& l) {
             l.Chegar(5ms, "\x02"
                           "01250\x03");
         },
         TZelqBALModelo::balToledo, 1.25},
        // A 2400 bps quatro linhas LucasTec passam da pausa: a última linha
        // inteira decide, e a cortada no fim não atrapalha.
        {"LucasTec devagar",
         [](TTransporteEmMemoria& l) {
             std::string linhas;
             for (int i = 0; i < 4; ++i)
                 linhas += "\x02P 1.250 kg L 0.000 kg T 1.250 kg B \r";
             l.ChegarAosPoucos(0ms, linhas, 4170us);
         },
         TZelqBALModelo::balLucasTec, 1.25},
        {"Urano", [](TTransporteEmMemoria& l) { l.Chegar(5ms, "E PESO: 0,500 kg\r\n"); },
         TZelqBALModelo::balUrano, 0.5},
        {"muda", [](TTransporteEmMemoria&) {}, std::nullopt, 0},
        {"ruído de velocidade errada",
         [](TTransporteEmMemoria& l) { l.Chegar(5ms, "\xd8\xea\xe8\xea\xea"); }, std::nullopt, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TTransporteEmMemoria linha;
        linha.DefinirPar([&](TTransporteEmMemoria& l, const std::string&) { c.balanca(l); });
        const TSondagem s = Sondar(linha, TParametrosDeLinha{});
        ASSERT_EQ(s.deteccao.has_value(), c.modelo.has_value()) << s.resposta;
        EXPECT_EQ(linha.Historico().at(0), "purga");
        EXPECT_EQ(linha.Historico().at(1), "envio 05");
        if (c.modelo) {
            EXPECT_EQ(s.deteccao->modelo, *c.modelo);
            EXPECT_EQ(s.deteccao->peso, c.peso);
        }
    }
}

TEST(Sondagem, UsaAPausaAdaptativa) {
    // Um quadro que chega inteiro logo depois do pedido: a sondagem não espera os
    // 200 ms da pausa fixa.
    TTransporteEmMemoria linha;
    linha.DefinirPar([](TTransporteEmMemoria& l, const std::string&) {
        l.Chegar(5ms, "\x02"
                      "01250\x03");
    });
    const TSondagem s = Sondar(linha, TParametrosDeLinha{});
    ASSERT_TRUE(s.deteccao);
    EXPECT_LT(Ms(linha.Decorrido()), 20ms);
}

namespace {

// Um byte a 9600 8N1.
constexpr auto TempoDeByte = 1042us;

// A balança a 9600 bps: o ENQ leva um tempo de byte até ela, e a resposta sai
// byte a byte.
void ResponderNaLinha(Ciclo& ciclo, std::string resposta) {
    ciclo.linha.DefinirPar([=](TTransporteEmMemoria& l, const std::string& recebido) {
        if (recebido == std::string(1, ENQ))
            l.ChegarAosPoucos(1ms, resposta, TempoDeByte);
    });
}

} // namespace

TEST(PausaAdaptativa, AcabaQuandoARespostaCompletaENuncaDepoisDaFixa) {
    const std::string longoComCr = std::string("\x02") + "a001250\r" + std::string(11, 'x') + "\r";
    const std::string longoComEtx =
        std::string("\x02") + "a001250\x03" + std::string(11, 'x') + "\r";
    struct Caso {
        const char* nome;
        TZelqBALModelo modelo;
        std::string resposta;
        double peso;
        bool rapida; // bem antes dos 200 ms da fixa
    };
    const std::vector<Caso> casos = {
        {"Toledo curta", TZelqBALModelo::balToledo,
         "\x02"
         "01250\x03",
         1.25, true},
        {"Toledo com CR", TZelqBALModelo::balToledo, "01250\r", 1.25, true},
        {"Filizola", TZelqBALModelo::balFilizola,
         "\x02"
         "01250\x03",
         1.25, true},
        // O byte de status vale CR ou ETX, mas os bytes seguem sem folga: lida inteira.
        {"Toledo longa, status CR", TZelqBALModelo::balToledo, longoComCr, 12.5, true},
        {"Toledo longa, status ETX", TZelqBALModelo::balToledo, longoComEtx, 1.25, true},
        // Um quadro que recomeça antes de acabar: vale o que recomeçou, e a espera
        // acaba no ETX dele.
        {"Toledo recomeçada", TZelqBALModelo::balToledo,
         "\x02"
         "12\x02"
         "01250\x03",
         1.25, true},
        {"Filizola recomeçada", TZelqBALModelo::balFilizola,
         "\x02"
         "12\x02"
         "01250\x03",
         1.25, true},
        // Sem o byte de fim a espera vai até a pausa fixa, e o número cortado é falha.
        {"Toledo cortada", TZelqBALModelo::balToledo,
         "\x02"
         "012",
         PesoFalha, false},
        // A Urano não tem byte de fim seguro: fica na fixa.
        {"Urano", TZelqBALModelo::balUrano, "E PESO: 1,250 kg\r\n", 1.25, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Ciclo ciclo(c.modelo);
        ciclo.bal.SetPausaDoPedido(TPausaDoPedido::Adaptativa);
        ResponderNaLinha(ciclo, c.resposta);
        EXPECT_EQ(ciclo.Ler(100), c.peso);
        if (c.rapida) {
            EXPECT_LT(Ms(ciclo.linha.Decorrido()), 50ms);
            EXPECT_EQ(ciclo.bal.UltimaResposta(), c.resposta);
        } else {
            EXPECT_GE(Ms(ciclo.linha.Decorrido()), 200ms);
        }
    }
}

// Uma balança que manda sozinha um quadro a cada 20 ou 50 ms, byte a byte a
// 9600 bps; cada leitura começa numa fase diferente, e a resposta pode começar na
// cauda de um quadro que começou antes da purga. Nenhuma leitura falha.
TEST(PausaAdaptativa, BalancaContinuaNuncaFalhaEmNenhumaFase) {
    struct Caso {
        TZelqBALModelo modelo;
        std::string quadro;
        double peso;
    };
    const std::vector<Caso> casos = {
        {TZelqBALModelo::balToledo,
         "\x02"
         "12345\x03",
         12.345},
        {TZelqBALModelo::balToledo,
         "\x02"
         "85000\x03",
         85},
        {TZelqBALModelo::balFilizola,
         "\x02"
         "01250\x03",
         1.25},
    };
    for (const Caso& c : casos)
        for (const auto periodo : {20ms, 50ms})
            for (const auto pausa : {TPausaDoPedido::Fixa, TPausaDoPedido::Adaptativa}) {
                SCOPED_TRACE(std::string(NomeDoModelo(c.modelo)) + " a cada " +
                             std::to_string(periodo.count()) + " ms, pausa " +
                             (pausa == TPausaDoPedido::Fixa ? "fixa" : "adaptativa"));
                Ciclo ciclo(c.modelo);
                ciclo.bal.SetPausaDoPedido(pausa);
                for (auto t = 0ms; t < 40s; t += periodo)
                    ciclo.linha.ChegarAosPoucos(t, c.quadro, TempoDeByte);
                for (int i = 0; i < 100; ++i) {
                    ciclo.linha.Esperar(std::chrono::milliseconds(i * 7 % 50));
                    ASSERT_EQ(ciclo.Ler(300), c.peso)
                        << i << ": " << BytesEmHex(ciclo.bal.UltimaResposta(), " ");
                }
            }
}

TEST(PausaAdaptativa, DoisQuadrosColadosAcabaNoPrimeiroInteiro) {
    // O primeiro quadro inteiro já é a resposta do ENQ: a espera acaba nele. Na
    // fixa os dois chegaram e vale o último.
    for (const auto pausa : {TPausaDoPedido::Fixa, TPausaDoPedido::Adaptativa}) {
        Ciclo ciclo(TZelqBALModelo::balToledo);
        ciclo.bal.SetPausaDoPedido(pausa);
        ResponderNaLinha(ciclo, "\x02"
                                "01250\x03\x02"
                                "01300\x03");
        EXPECT_EQ(ciclo.Ler(100), pausa == TPausaDoPedido::Fixa ? 1.3 : 1.25);
    }
}

TEST(PausaAdaptativa, SilencioDeDoisBytesNuncaMenosQue2ms) {
    using P = TZelqSerialParity;
    using S = TZelqSerialStop;
    EXPECT_EQ(SilencioDeFim({9600, 8, P::pNone, S::s1}), 3ms);  // 2,08 ms
    EXPECT_EQ(SilencioDeFim({2400, 7, P::pEven, S::s2}), 10ms); // 9,17 ms
    EXPECT_EQ(SilencioDeFim({19200, 8, P::pNone, S::s1}), 2ms); // 1,04 ms
    EXPECT_EQ(SilencioDeFim({115200, 8, P::pNone, S::s1}), 2ms);
}
