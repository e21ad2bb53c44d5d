// Decodificação pura de cada protocolo: quadros prontos, sem porta.
#include "platform/Texto.h"
#include "protocol/DeteccaoDeModelo.h"
#include "protocol/Modelos.h"
#include "protocol/Quadro.h"
#include "protocol/ZelqBALClass.h"
#include "protocol/ZelqBALFilizola.h"
#include "protocol/ZelqBALLucasTec.h"
#include "protocol/ZelqBALToledo.h"
#include "protocol/ZelqBALToledo2180.h"
#include "protocol/ZelqBALUrano.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct Quadro {
    std::string bytes;
    double esperado;
};

// Cada caso nos dois separadores: "1.250" e "1,250" leem igual em qualquer locale.
void ConferirNosDoisSeparadores(double (*decodificar)(std::string_view),
                                const std::vector<Quadro>& casos) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        for (const auto& c : casos)
            EXPECT_DOUBLE_EQ(decodificar(c.bytes), c.esperado) << "[" << c.bytes << "] sep " << sep;
    }
}

// A mesma resposta lida pela Toledo e pela Filizola, nos dois separadores.
struct QuadroDosDois {
    std::string bytes;
    double toledo, filizola;
};

void ConferirToledoEFilizola(const std::vector<QuadroDosDois>& casos) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        for (const auto& c : casos) {
            SCOPED_TRACE(BytesEmHex(c.bytes, " "));
            EXPECT_DOUBLE_EQ(DecodificarToledo(c.bytes), c.toledo);
            EXPECT_DOUBLE_EQ(DecodificarFilizola(c.bytes), c.filizola);
        }
    }
}

std::string Longo(char status) {
    return std::string("\x02") + "A" + "001250" + status + std::string(12, 'x');
}

} // namespace

TEST(TextoDePeso, ConversaoCompartilhada) {
    struct Caso {
        const char* texto;
        std::optional<double> esperado;
    } casos[] = {
        {"01250", 1.25}, {"1.250", 1.25},   {"1,250", 1.25}, {" 1250", 1.25}, {"1250 ", 1.25},
        {"1.250,5", {}}, {"-01250", -1.25}, {"$10", 0.016},  {"0x10", 0.016}, {".", 0.0},
        {"$4E2 ", 1.25}, {"1.5e1", 15.0},   {"", {}},        {"IIIII", {}},   {"99999999999", -9},
        {"1e400", {}},   {"1.e999", -9},
    };
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        for (const auto& c : casos) {
            const auto v = ConverterPeso(c.texto);
            ASSERT_EQ(v.has_value(), c.esperado.has_value()) << c.texto << " sep " << sep;
            if (v) {
                EXPECT_DOUBLE_EQ(*v, *c.esperado) << c.texto;
            }
        }
    }
    EXPECT_DOUBLE_EQ(*ConverterPeso("001250", 100), 12.5);
}

TEST(Toledo, QuadrosCurtosELongos) {
    ConferirNosDoisSeparadores(DecodificarToledo,
                               {
                                   {"\x02"
                                    "01250\x03",
                                    1.25},
                                   {"\x02 1.250\x03", 1.25},
                                   {"01250\r", 1.25},
                                   {"\x02IIIII\x03", -1},
                                   {"\x02SSSSS\x03", -10},
                                   {"\x02 NNN\x03", -2},
                                   {"\x02-01250\x03", -1.25},
                                   {"\x03\x02"
                                    "01250",
                                    -9}, // ETX antes do STX: texto vazio
                                   {"\x02\x03", -9},
                                   {"\x02XYZ\x03", -9}, // nem número nem letra de estado
                                   {"ab"
                                    "001250"
                                    "8"
                                    "xxxxxxxxxxxx",
                                    12.5}, // 21 bytes, bit 3 ligado
                                   {"ab"
                                    "001250"
                                    "0"
                                    "xxxxxxxxxxxx",
                                    1.25},
                                   {"ab"
                                    "01.250"
                                    "8"
                                    "xxxxxxxxxxxx",
                                    1.25}, // com separador o divisor não vale
                                   {std::string("\x02") + "01250" + "\x03" + std::string(13, ' '),
                                    1.25},             // 20 bytes: curto
                                   {Longo('8'), 12.5}, // 21 bytes com STX: longo mesmo assim
                                   // Balança que manda sem parar: vale o último quadro inteiro.
                                   {"\x02"
                                    "12345\x03\x02"
                                    "12345\x03\x02"
                                    "12345\x03\x02"
                                    "123",
                                    12.345},
                                   {"\x02"
                                    "85000\x03\x02"
                                    "85000\x03\x02"
                                    "85000\x03",
                                    85},
                                   {"\x02"
                                    "01000\x03\x02IIIII\x03",
                                    -1}, // o estado mais novo vale
                                   // Um número que estoura é falha, nunca 0 kg estável.
                                   {"\x02"
                                    "1.e999\x03",
                                    -9},
                               });
}

TEST(Filizola, Quadros) {
    ConferirNosDoisSeparadores(
        DecodificarFilizola,
        {
            {"\x02"
             "01250\x03",
             1.25},
            {"\x02"
             "1.250\x03",
             1.25},
            {"IIIII", -1},
            {"\x02 NNNN\x03", -2},
            {"\x02SSSSS\x03", -10},
            {"\x02"
             "001250123456\x03",
             1.25},                        // longo: seis primeiros / 1000
            {"1.25000000\x03", 1.25},      // exatamente 10: caminho normal
            {"1.2500000000\x03", 0.00125}, // 11 ou mais: seis primeiros divididos
            {"\x02"
             "01250 \x03",
             1.25},
            {"\x02"
             "01250\x03\x02"
             "01250\x03\x02"
             "01250\x03",
             1.25}, // contínua: o último quadro inteiro
            {"\x02"
             "01250\x03\x02"
             "02500\x03\x02"
             "037",
             2.5},
            {"\x02\x03", -9},
            {"0125\x03\x03", -9}, // só o último ETX sai
        });
}

// O que a balança não disse não vira peso: letra desconhecida, ruído de uma
// velocidade errada e número de quadro cortado são falha; letras conhecidas e
// quadros sem STX que terminam direito continuam valendo.
TEST(Decodificadores, SoONumeroDeUmQuadroTerminadoEPeso) {
    const std::vector<QuadroDosDois> casos = {
        {"\x02"
         "015",
         -9, -9}, // 01250 cortado
        {"\x02"
         "01",
         -9, -9},
        {"\x02"
         "0",
         -9, -9},
        {"01250", -9, -9},
        {"01250\x03", 1.25, 1.25}, // sem STX, terminado
        {"01250\r", 1.25, -9},     // CR encerra só na Toledo
        {"IIIII", -1, -1},
        {"\x02IIII", -1, -1}, // estado cortado ainda é estado
        {"\x02 NN", -2, -2},
        {"\x02SSS", -10, -10},
        {"\xd8\xea\xe8\xea\xea\xea\xd9", -9, -9}, // Toledo de 9600 lida a 4800
        {"hello", -9, -9},
        {"\x02 1 5 \x03", -9, -9},
        {"\x02nan\x03", -9, -9},
        {"\x02"
         "1.5.0\x03",
         -9, -9},
        {"\x02"
         "1.250",
         -9, -9},
    };
    ConferirToledoEFilizola(casos);
}

// Uma balança que manda sem parar: a resposta começa na cauda de um quadro que
// começou antes da purga. Bytes antes do primeiro STX nunca fecham um quadro; o
// último quadro inteiro vale; sem STX, um número só vale se enche o campo.
TEST(Decodificadores, RespostaQueComecaNaCaudaDeUmQuadro) {
    const std::vector<QuadroDosDois> casos = {
        {"\x03\x02"
         "12345\x03",
         12.345, 12.345},
        {"5\x03\x02"
         "12345\x03",
         12.345, 12.345},
        {"12345\x03\x02"
         "12345\x03",
         12.345, 12.345},
        {"45\x03\x02"
         "12345\x03\x02"
         "12345\x03",
         12.345, 12.345},
        {"345\x03\x02"
         "12345\x03\x02"
         "123",
         12.345, 12.345}, // cauda, quadro inteiro, começo do próximo
        {"0\x03\x02"
         "85000\x03\x02"
         "85000\x03\x02"
         "85",
         85, 85},
        // Mais de 20 bytes com um quadro curto só no meio: o quadro, não o leiaute longo.
        {" 2.480\x03\x02 1.250\x03\x02 1.25", 1.25, 1.25},
        // Só a cauda: 35 30 03 é o que sobra de 01250, nunca 0,05 kg.
        {"50\x03", -9, -9},
        {"250\x03", -9, -9},
        {"1250\x03", -9, -9},
        {"50\r", -9, -9},
        {"5\x03\x02"
         "123",
         -9, -9}, // cauda e quadro cortado
        // Sem STX, o campo inteiro ainda é peso.
        {"12345\x03", 12.345, 12.345},
        {"1.250\x03", 1.25, 1.25},
        {"01250\r", 1.25, -9},
        {"III\x03", -1, -1}, // letra de estado vale em qualquer tamanho
    };
    ConferirToledoEFilizola(casos);
}

TEST(Quadro, AvaliacaoDaRespostaParaAPausa) {
    using F = TFimDaLeitura;
    struct Caso {
        std::string bytes;
        F toledo, filizola;
    } casos[] = {
        {"", F::Falta, F::Falta},
        {"\x02"
         "012",
         F::Falta, F::Falta},
        {"\x02"
         "01250\x03",
         F::Inteiro, F::Inteiro},
        {"\x02 1.250\r", F::Inteiro, F::Falta},
        {"35\x03", F::Falta, F::Falta}, // cauda curta: a espera continua
        {"35\x03\x02"
         "12",
         F::Falta, F::Falta},
        {"01250\r", F::Talvez, F::Falta}, // sem STX: pode vir mais
        {"01250\x03", F::Talvez, F::Talvez},
        // Corpo de sete bytes: pode ser um quadro longo com status CR.
        {"\x02"
         "a001250\r",
         F::Talvez, F::Falta},
        {"\x02"
         "001250123456\x03",
         F::Talvez, F::Inteiro},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(BytesEmHex(c.bytes, " "));
        EXPECT_EQ(AvaliarResposta(c.bytes, FormaToledo), c.toledo);
        EXPECT_EQ(AvaliarResposta(c.bytes, FormaFilizola), c.filizola);
    }
}

TEST(Urano, Quadros) {
    ConferirNosDoisSeparadores(
        DecodificarUrano, {
                              {"A PESO: 1.250 kg", 1.25},
                              {"A PESO: 01250kg", 1.25},
                              {"A PESO: 01250 kg", 1.25}, // branco à direita não zera
                              {"  PESO: 1.250 kg", -1},
                              {"A PESO:-1.250 kg", -2},
                              {"  PESO:-1.250 kg", -1}, // estabilidade vem primeiro
                              {"1.250 kg", 0.25},       // sem PESO nem dois-pontos
                              {"peso g: 1.250 kg", -9}, // "g" antes dos dois-pontos: campo vazio
                              {"A PESO: SSSSS kg", -9}, // Urano não conhece sobrecarga
                              {"A PESO: hello kg", -9},
                              {"A PESO: 1.5.0 kg", -9},
                              {"", -9},
                          });
}

TEST(Toledo2180, LeituraDeUmaLinha) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("xx`001250yy"), 125.0);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("`001260"), 126.0);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("`12"), 12);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("`00000"), 0);
        // Uma linha que não diz peso é falha, nunca 0 kg estável.
        EXPECT_DOUBLE_EQ(LeituraToledo2180("sem crase"), -9);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("lixo"), -9);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("fim`"), -9);
        EXPECT_DOUBLE_EQ(LeituraToledo2180("`1.2.34"), -9);
    }
    EXPECT_EQ(TresUltimasConcordam(125, 125, 125), 125);
    EXPECT_EQ(TresUltimasConcordam(125, 125, 125.00001), -1);
}

TEST(LucasTec, LeituraDeUmaLinha) {
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.500 kg L 0.100 kg T 0.600 kg B "), 0.5);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.000 kg T 0.600 kg B "), 0.6);
        // Sem líquido positivo, bruto menos tara: o pote tarado não é cobrado.
        EXPECT_DOUBLE_EQ(LeituraLucasTec("0.500 kg L 0.100 kg T 0.600 kg B "), 0.5);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.100 kg T 0.100 kg B "), 0);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.250 kg T 1.000 kg B "), 0.75);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.333 kg T 0.6667 kg B "), 0.334);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.700 kg T 0.600 kg B "), -2);
        // A fronteira: tara igual ao bruto é zero; só acima dele é negativo.
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.600 kg T 0.600 kg B "), 0);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 0.601 kg T 0.600 kg B "), -2);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.000 kg L 1.e999 kg T 0.600 kg B "), -9);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 500 kg L 100 kg T 600 kg B "), 0.5);
        // Sem "kg B ", ou sem um bruto que converta, a linha não disse peso: falha.
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.500 kg L 0.100 kg T 0.600 kg B"), -9);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("ruido"), -9);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P abc kg B "), -9);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("kg B "), -9);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("P 0.500 KG L 0.100 kg t 0.600 kg B "), 0.5);
        EXPECT_DOUBLE_EQ(LeituraLucasTec("kg L 0.600 kg B "), 0.6); // L sem número: vale B
        EXPECT_DOUBLE_EQ(LeValor("P 1,5 kg L", "KG l"), 1.5);
        EXPECT_DOUBLE_EQ(LeValor("P abc kg L", "kg L"), 0);
    }
}

TEST(Decodificadores, BytesAleatoriosNuncaQuebram) {
    std::mt19937 gerador(20261216);
    std::uniform_int_distribution<int> byte(0, 255), tamanho(0, 40);
    TAmbiente amb(',');
    for (int i = 0; i < 20000; ++i) {
        std::string s(static_cast<size_t>(tamanho(gerador)), '\0');
        for (char& c : s)
            c = static_cast<char>(byte(gerador));
        // Bytes de quadro frequentes, para chegar aos caminhos de verdade.
        if (!s.empty() && i % 3 == 0)
            s[0] = "\x02`:PgkB"[i % 7];
        for (double v : {DecodificarToledo(s), DecodificarFilizola(s), DecodificarUrano(s),
                         LeituraToledo2180(s), LeituraLucasTec(s)})
            EXPECT_FALSE(std::isnan(v));
    }
}

TEST(Deteccao, ModeloPelaFormaDoQuadro) {
    using M = TZelqBALModelo;
    struct Caso {
        std::string resposta;
        std::optional<M> modelo;
        double peso;
        std::vector<M> lemIgual;
    } casos[] = {
        {"\x02"
         "01250\x03",
         M::balToledo,
         1.25,
         {M::balFilizola}},
        {"\x02IIIII\x03", M::balToledo, -1, {M::balFilizola}},
        {"\x02"
         "01250\r",
         M::balToledo,
         1.25,
         {}}, // com CR no fim a Filizola não lê
        {"E PESO: 0.750 kg\r\n", M::balUrano, 0.75, {}},
        {std::string(2, '\x02') + "P 0.500 kg L 0.000 kg T 0.500 kg B \r", M::balLucasTec, 0.5, {}},
        {"P`001250 kg\rP`001250 kg\r", M::balToledo2180, 125, {}},
        {"\xda\xab\xe8\xdb", std::nullopt, 0, {}}, // linha na velocidade errada
        // Ruído antes do STX não fecha quadro: as duas leem o quadro inteiro.
        {"xx\x02"
         "00500\x03",
         M::balToledo,
         0.5,
         {M::balFilizola}},
        // PESO: sem um peso que decodifique não é Urano.
        {"E PESO: abc kg\r\n", std::nullopt, 0, {}},
        {"`lixo\r`lixo\r", std::nullopt, 0, {}},
        // Uma linha da LucasTec cujo número estoura não decodifica: nenhum modelo.
        {"\x02P 0.000 kg L 1.e999 kg T 0.600 kg B \r", std::nullopt, 0, {}},
        {"", std::nullopt, 0, {}},
        {"\x02\x03", std::nullopt, 0, {}},
    };
    for (char sep : {',', '.'}) {
        TAmbiente amb(sep);
        for (const auto& c : casos) {
            SCOPED_TRACE(BytesEmHex(c.resposta, " "));
            const auto d = DetectarModelo(c.resposta);
            ASSERT_EQ(d.has_value(), c.modelo.has_value());
            if (!d)
                continue;
            EXPECT_EQ(d->modelo, *c.modelo);
            EXPECT_DOUBLE_EQ(d->peso, c.peso);
            EXPECT_EQ(d->lemIgual, c.lemIgual);
        }
    }
}

// Um modelo por todos os nomes: o do arquivo, o da lista e o dos relatórios, e o
// que cada caminho aceita.
TEST(Modelos, NomesEmTodasAsFormas) {
    using M = TZelqBALModelo;
    EXPECT_STREQ(NomeNoArquivo(M::balToledo2180), "TOLEDO2180");
    EXPECT_STREQ(NomeDoModelo(M::balToledo2180), "Toledo 2180");
    EXPECT_STREQ(NomeNoArquivo(M::balNenhum), "Nenhum");
    EXPECT_STREQ(NomeDoModelo(M::balNenhum), "Não Definida");
    EXPECT_EQ(ListaDeModelos(), "Filizola, Toledo, Toledo2180, Urano ou LucasTec");
    struct Caso {
        const char* texto;
        M doArquivo;
        std::optional<M> peloNome;
    } casos[] = {
        {"TOLEDO", M::balToledo, M::balToledo},
        {" toledo\t", M::balToledo, std::nullopt}, // o arquivo apara; a linha de comando não
        {"Toledo2180", M::balToledo2180, M::balToledo2180},
        {"toledo 2180", M::balNenhum, M::balToledo2180}, // a forma dos relatórios só nas opções
        {"LucasTec", M::balLucasTec, M::balLucasTec},
        {"Nenhum", M::balNenhum, std::nullopt},
        {"", M::balNenhum, std::nullopt},
        {"Tolédo", M::balNenhum, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(ModeloDoArquivo(c.texto), c.doArquivo);
        EXPECT_EQ(ModeloPeloNome(c.texto), c.peloNome);
    }
    for (const TNomesDoModelo& m : Modelos) {
        EXPECT_EQ(ModeloDoArquivo(m.noArquivo), m.modelo);
        EXPECT_EQ(ModeloDoArquivo(m.naLista), m.modelo);
        EXPECT_EQ(ModeloPeloNome(m.nome), m.modelo);
    }
}
