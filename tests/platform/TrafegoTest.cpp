// O formato "zelq-trafego 1": escrito, lido de volta e recusado quando malformado;
// a porta entrega a um ouvinte cada byte e evento.
#include "platform/CapturaDeTrafego.h"
#include "platform/Erros.h"
#include "platform/FormatoDeTrafego.h"
#include "platform/posix/SerialPort.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <chrono>
#include <vector>

using namespace zelq;
using namespace zelq::teste;
using namespace std::chrono_literals;

namespace {

TPedacoDeTrafego Pedaco(TSentido sentido, std::string dados) {
    return {std::chrono::steady_clock::now(), sentido, std::move(dados)};
}

struct OuvinteDeTeste : IOuvinteDeTrafego {
    void Trafego(const TPedacoDeTrafego& p) noexcept override { pedacos.push_back(p); }
    std::vector<TPedacoDeTrafego> pedacos;
};

} // namespace

TEST(FormatoDeTrafego, LinhasComoOContratoDiz) {
    TFatosDaCaptura f{"COM1", "/dev/ttyUSB0", "Toledo", "9600 8N1",
                      std::chrono::system_clock::time_point(1797405000123ms)};
    EXPECT_EQ(CabecalhoDeTrafego(f), "# zelq-trafego 1\n# porta=COM1 dispositivo=/dev/ttyUSB0 "
                                     "modelo=Toledo linha=9600 8N1 "
                                     "inicio=2026-12-16T07:10:00.123Z\n");
    EXPECT_EQ(LinhasDeTrafego(0ms, Pedaco(TSentido::Envio, "\x05")), "0.000 > 05  |.|\n");
    EXPECT_EQ(LinhasDeTrafego(203ms, Pedaco(TSentido::Recepcao, "\x02"
                                                                "01250\x03")),
              "0.203 < 02 30 31 32 35 30 03  |.01250.|\n");
    EXPECT_EQ(LinhasDeTrafego(61254ms, Pedaco(TSentido::Evento, "purga")), "61.254 = purga\n");
    EXPECT_EQ(LinhasDeTrafego(1ms, Pedaco(TSentido::Evento, "perdida: a\nb")),
              "0.001 = perdida: a b\n");
    // Uma rajada longa em linhas de 32 bytes, com o mesmo tempo; acima de 0x7e, um ponto.
    const std::string rajada = std::string(40, 'x') + "\xff";
    const std::string linhas = LinhasDeTrafego(5ms, Pedaco(TSentido::Recepcao, rajada));
    EXPECT_EQ(
        linhas, "0.005 < " + std::string("78") +
                    [] {
                        std::string s;
                        for (int i = 1; i < 32; ++i)
                            s += " 78";
                        return s;
                    }() +
                    "  |" + std::string(32, 'x') +
                    "|\n0.005 < 78 78 78 78 78 78 78 78 ff  |xxxxxxxx.|\n");

    // E tudo volta, byte a byte.
    const auto lido = LerTrafego(CabecalhoDeTrafego(f) + linhas + "0.300 = purga\n");
    ASSERT_EQ(lido.size(), 3u);
    EXPECT_EQ(lido[0].ms, 5);
    EXPECT_EQ(lido[0].dados + lido[1].dados, rajada);
    EXPECT_EQ(lido[1].sentido, TSentido::Recepcao);
    EXPECT_EQ(lido[2].sentido, TSentido::Evento);
    EXPECT_EQ(lido[2].dados, "purga");
}

TEST(FormatoDeTrafego, ArquivoMalformadoDizALinha) {
    const std::string cabeca = "# zelq-trafego 1\n# porta=COM1\n";
    struct Caso {
        std::string texto, erro;
    } casos[] = {
        {"", "linha 1: não começa com \"# zelq-trafego 1\""},
        {"# zelq-trafego 2\n0.000 > 05  |.|\n", "linha 1:"},
        {"0.000 > 05  |.|\n", "linha 1:"},
        {cabeca + "0.000 > 5  |.|\n", "linha 3: linha de dados malformada"},
        {cabeca + "0.000 > 05 |.|\n", "linha 3:"},
        {cabeca + "0.000 > 0G  |.|\n", "linha 3:"},
        {cabeca + "0.000 > 05  |x|\n", "linha 3:"}, // o ASCII não bate com os bytes
        {cabeca + "0.0 > 05  |.|\n", "linha 3:"},
        {cabeca + "0,000 > 05  |.|\n", "linha 3:"},
        {cabeca + "0.000 ? 05  |.|\n", "linha 3:"},
        {cabeca + "\n0.000 = purga\nlixo\n", "linha 5:"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const std::string erro = MensagemDoErro([&] { LerTrafego(c.texto); });
        EXPECT_EQ(erro.rfind(c.erro, 0), 0u) << erro;
    }
    // Fim de linha CRLF (um arquivo passado por outra máquina) ainda lê.
    EXPECT_EQ(LerTrafego("# zelq-trafego 1\r\n0.010 > 05  |.|\r\n").size(), 1u);
}

// As últimas linhas, nem uma a mais, dentro de um bloco e através de vários.
TEST(FormatoDeTrafego, AnelGuardaAsUltimasLinhas) {
    struct Caso {
        size_t maximo, linhas;
    } casos[] = {{3, 5}, {3, 2}, {64, 64}, {64, 65}, {65, 200}, {100, 1000}, {1000, 10}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.maximo) + " de " + std::to_string(c.linhas));
        TAnelDeTrafego anel(c.maximo);
        anel.Comecar({"COM1", "/dev/pts/1", "Toledo", "9600 8N1", {}});
        for (size_t i = 0; i < c.linhas; ++i)
            anel.Trafego(Pedaco(TSentido::Evento, "evento " + std::to_string(i)));
        const auto lido = LerTrafego(anel.Texto());
        const size_t guardadas = std::min(c.maximo, c.linhas);
        ASSERT_EQ(lido.size(), guardadas);
        EXPECT_EQ(lido.front().dados, "evento " + std::to_string(c.linhas - guardadas));
        EXPECT_EQ(lido.back().dados, "evento " + std::to_string(c.linhas - 1));
        // Comecar esvazia.
        anel.Comecar({"COM2", "/dev/pts/2", "Urano", "9600 8N1", {}});
        EXPECT_TRUE(LerTrafego(anel.Texto()).empty());
    }
}

// Quem lê enquanto a porta escreve vê sempre um registro inteiro: as últimas
// linhas, em ordem e sem buraco, nunca uma vaga pela metade.
TEST(FormatoDeTrafego, AnelLidoEnquantoAPortaEscreve) {
    TAnelDeTrafego anel(100);
    anel.Comecar({"COM1", "/dev/pts/1", "Toledo", "9600 8N1", {}});
    std::atomic<bool> fim{false};
    std::thread porta([&] {
        for (int i = 0; i < 3000; ++i)
            anel.Trafego(Pedaco(TSentido::Evento, "evento " + std::to_string(i)));
        fim = true;
    });
    int leituras = 0;
    while (!fim || leituras < 5) {
        const auto lido = LerTrafego(anel.Texto());
        ASSERT_LE(lido.size(), 100u);
        for (size_t i = 1; i < lido.size(); ++i)
            ASSERT_EQ(std::stoi(lido[i].dados.substr(7)),
                      std::stoi(lido[i - 1].dados.substr(7)) + 1);
        ++leituras;
    }
    porta.join();
    EXPECT_EQ(LerTrafego(anel.Texto()).back().dados, "evento 2999");
}

// A porta entrega ao ouvinte o que envia, o que recebe (um pedaço por leitura) e
// os eventos; sem ouvinte, nada.
TEST(FormatoDeTrafego, PortaEntregaBytesEEventos) {
    TPty pty;
    OuvinteDeTeste ouvinte;
    TSerialPort porta;
    porta.DefinirOuvinte(&ouvinte);
    porta.Connect(pty.Nome());
    porta.Config(4800, 7, 'E', 0, false, false);
    porta.SendString("\x05");
    pty.Ler(1);
    pty.Escrever("\x02"
                 "01250\x03");
    EXPECT_EQ(porta.RecvPacket(1000), "\x02"
                                      "01250\x03");
    porta.Purge();
    porta.CloseSocket();
    porta.DefinirOuvinte(nullptr);
    std::vector<std::string> vistos;
    for (const auto& p : ouvinte.pedacos)
        vistos.push_back(static_cast<char>(p.sentido) + std::string(" ") + p.dados);
    EXPECT_EQ(vistos, (std::vector<std::string>{"= aberta " + pty.Dispositivo(), "= purga",
                                                "= linha 4800 7E1", "> \x05",
                                                "< \x02"
                                                "01250\x03",
                                                "= purga", "= fechada"}));

    // Uma abertura recusada (a reabertura de uma porta perdida, a cada segundo)
    // deixa a sua linha, com o motivo.
    ouvinte.pedacos.clear();
    porta.DefinirOuvinte(&ouvinte);
    porta.Connect("/dev/nao-existe-zelq");
    ASSERT_EQ(ouvinte.pedacos.size(), 1u);
    EXPECT_EQ(ouvinte.pedacos[0].dados.rfind(
                  "não abriu: Communication error 2: No such file or directory", 0),
              0u)
        << ouvinte.pedacos[0].dados;
}
