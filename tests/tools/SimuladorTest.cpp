// As partes do zelq-sim sem processo nem pty: os quadros de cada modelo, o
// roteiro, a captura e a saída no tempo da linha.
#include "tools/sim/QuadrosDaBalanca.h"
#include "tools/sim/Roteiro.h"
#include "tools/sim/SaidaDaLinha.h"

#include "platform/Erros.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelq::sim;
using namespace std::chrono_literals;

TEST(Simulador, QuadroDeCadaModeloEEstado) {
    struct Caso {
        const char* modelo;
        double kg;
        TEstado estado;
        std::string quadro;
    } casos[] = {
        {"TOLEDO", 1.25, TEstado::Estavel,
         "\x02"
         "01250\x03"},
        {"FILIZOLA", 12.345, TEstado::Estavel,
         "\x02"
         "12345\x03"},
        {"TOLEDO", 1.25, TEstado::Instavel, "\x02IIIII\x03"},
        {"FILIZOLA", 1.25, TEstado::Negativo, "\x02NNNNN\x03"},
        {"TOLEDO", 1.25, TEstado::Sobrecarga, "\x02SSSSS\x03"},
        {"TOLEDO", 1.25, TEstado::Mudo, ""},
        {"URANO", 0.75, TEstado::Estavel, "E PESO: 0.750 kg\r\n"},
        {"URANO", 0.75, TEstado::Instavel, "  PESO: 0.750 kg\r\n"},
        {"URANO", 0.75, TEstado::Negativo, "E PESO:-0.750 kg\r\n"},
        {"TOLEDO2180", 1.2, TEstado::Estavel,
         "P`000012 kg\rP`000012 kg\rP`000012 kg\rP`000012 kg\rP`000012 kg\r"},
        {"LUCASTEC", 2, TEstado::Estavel,
         "\x02P 2.000 kg L 0.000 kg T 2.000 kg B \r"
         "\x02P 2.000 kg L 0.000 kg T 2.000 kg B \r"
         "\x02P 2.000 kg L 0.000 kg T 2.000 kg B \r"
         "\x02P 2.000 kg L 0.000 kg T 2.000 kg B \r"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Quadro(c.modelo, c.kg, c.estado, 0), c.quadro) << c.modelo;
    // Instável na 2180: as linhas nunca concordam, e mudam a cada pedido.
    EXPECT_NE(Quadro("TOLEDO2180", 1.2, TEstado::Instavel, 0),
              Quadro("TOLEDO2180", 1.2, TEstado::Instavel, 1));
    // Embaralhado não deixa STX, ETX, CR nem dígito.
    const std::string lixo = Embaralhado(Quadro("TOLEDO", 1.25, TEstado::Estavel, 0));
    EXPECT_EQ(lixo.find_first_of("\x02\x03\r0123456789"), std::string::npos);
}

TEST(Simulador, RoteiroDesescapadoECaptura) {
    struct Caso {
        const char* linha;
        std::string bytes;
    } casos[] = {
        {"\\x02"
         "01250\\x03",
         "\x02"
         "01250\x03"},
        {"a\\r\\n\\t\\\\b", "a\r\n\t\\b"},
        {"\\xZZ", "\\xZZ"}, // hexa que não se lê fica como está
        {"fim\\", "fim\\"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Desescapar(c.linha), c.bytes) << c.linha;

    const auto respostas = RespostasDaCaptura("# zelq-trafego 1\n"
                                              "# porta=COM1\n"
                                              "0.000 > 05  |.|\n"
                                              "0.010 < 02 30  |.0|\n"
                                              "0.030 < 31 03  |1.|\n"
                                              "0.300 > 05  |.|\n");
    ASSERT_EQ(respostas.size(), 2u);
    ASSERT_EQ(respostas[0].size(), 2u);
    EXPECT_EQ(respostas[0][0].atrasoMs, 10);
    EXPECT_EQ(respostas[0][0].bytes, "\x02"
                                     "0");
    EXPECT_EQ(respostas[0][1].atrasoMs, 30);
    EXPECT_TRUE(respostas[1].empty());
    EXPECT_THROW(RespostasDaCaptura("isto não é captura\n"), zelq::EZelqErro);
}

TEST(Simulador, SaidaNoTempoDaLinha) {
    std::vector<std::string> escritas;
    TSaidaDaLinha saida([&](const std::string& b) { escritas.push_back(b); }, 1ms);
    const TSaidaDaLinha::TInstante t0{};
    saida.Agendar(t0, "abc");
    // Um byte a cada tempo de byte; o segundo quadro espera a linha livre.
    saida.Agendar(t0, "d");
    EXPECT_EQ(saida.Livre(), t0 + 4ms);
    EXPECT_EQ(saida.Proximo(), t0 + 1ms);
    saida.EscreverOsDevidos(t0 + 2ms);
    saida.EscreverOsDevidos(t0 + 2ms);
    EXPECT_EQ(escritas, std::vector<std::string>{"ab"});
    // Uma captura sai junta, na hora gravada, depois do que já estava na fila.
    saida.Agendar(t0, "XYZ", false);
    saida.EscreverOsDevidos(t0 + 10ms);
    EXPECT_EQ(escritas, (std::vector<std::string>{"ab", "cdXYZ"}));
    EXPECT_FALSE(saida.Proximo());
}
