// Os parâmetros de linha como valor: o texto de cada um nos dois sentidos e as
// combinações que a linha aceita.
#include "platform/ParametrosDeLinha.h"
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zelq;

TEST(ParametrosDeLinha, TextoProblemaEBitsPorByte) {
    using P = TZelqSerialParity;
    using S = TZelqSerialStop;
    struct Caso {
        TParametrosDeLinha linha;
        const char* texto;
        bool aceita;
        int bitsPorByte;
    };
    // Each byte costs a start bit, the data bits, a parity bit unless the parity is pNone, and the
    // stop bits, rounded up to whole bits. So 7E2 is 1+7+1+2 = 11, 5N1,5 is 7.5 and counts as 8,
    // and 8M1,5 is 11.5 and counts as 12.
    const std::vector<Caso> casos = {
        {{9600, 8, P::pNone, S::s1}, "9600 8N1", true, 10},
        {{4800, 7, P::pEven, S::s2}, "4800 7E2", true, 11},
        {{2400, 5, P::pNone, S::s1eMeio}, "2400 5N1,5", true, 8},
        {{19200, 8, P::pSpace, S::s1}, "19200 8S1", true, 11},
        {{9600, 8, P::pMark, S::s1eMeio}, "9600 8M1,5", false, 12},
        {{9600, 5, P::pOdd, S::s2}, "9600 5O2", false, 9},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(c.linha.Texto(), c.texto);
        // An empty Problema() means the combination is accepted. The two refused rows are 1,5 stop
        // bits with 8 data bits and 2 stop bits with 5.
        EXPECT_EQ(c.linha.Problema().empty(), c.aceita);
        EXPECT_EQ(c.linha.BitsPorByte(), c.bitsPorByte);
    }
    EXPECT_EQ(TParametrosDeLinha({9600, 8, P::pNone, S::s1eMeio}).Problema(),
              "A linha só tem 1,5 stop bit com 5 bits de dados; com 8 bits use 1 ou 2 stop bits.");
}

TEST(ParametrosDeLinha, ParidadeEStopNosDoisSentidos) {
    for (const auto p :
         {TZelqSerialParity::pNone, TZelqSerialParity::pOdd, TZelqSerialParity::pEven,
          TZelqSerialParity::pMark, TZelqSerialParity::pSpace}) {
        EXPECT_EQ(ParidadeDoNome(NomeDaParidade(p)), p);
        EXPECT_EQ(ParidadeDaLetra(LetraDaParidade(p)), p);
        // Adding 32 turns an ASCII capital into its small letter ('N' 78 becomes 'n' 110), so both
        // cases must give the same parity.
        EXPECT_EQ(ParidadeDaLetra(static_cast<char>(LetraDaParidade(p) + 32)), p);
    }
    // Blanks around the name are ignored and an empty name means no parity, while an unknown name
    // gives nullopt instead of falling back to pNone.
    EXPECT_EQ(ParidadeDoNome(" space\t"), TZelqSerialParity::pSpace);
    EXPECT_EQ(ParidadeDoNome(""), TZelqSerialParity::pNone);
    EXPECT_EQ(ParidadeDoNome("ímpar"), std::nullopt);
    EXPECT_EQ(ParidadeDaLetra('X'), std::nullopt);

    for (const auto s : {TZelqSerialStop::s1, TZelqSerialStop::s1eMeio, TZelqSerialStop::s2}) {
        EXPECT_EQ(StopDoTexto(TextoDoStop(s)), s);
        EXPECT_EQ(StopDoNumero(StopComoNumero(s)), s);
    }
    // A decimal point is accepted on input, although the line text is written with a comma, as in
    // "5N1,5".
    EXPECT_EQ(StopDoTexto("1.5"), TZelqSerialStop::s1eMeio);
    EXPECT_EQ(StopDoTexto("3"), std::nullopt);
}

TEST(Json, ObjetoNaOrdemEComTextosEscapados) {
    TObjetoJson json;
    // Texto with two arguments adds a field and returns the object for chaining; with none it
    // serialises. Bruto inserts its value unquoted, so it must already be valid JSON.
    json.Texto("a\"", "x\\y\n")
        .Numero("peso", 1.25)
        .Inteiro("n", -3)
        .Logico("ok", false)
        .Nulo("nada")
        .Bruto("dentro", TObjetoJson().Texto("k", "ç").Texto());
    EXPECT_EQ(json.Texto(),
              "{\"a\\\"\":\"x\\\\y\\u000a\",\"peso\":1.25,\"n\":-3,\"ok\":false,\"nada\":null,"
              "\"dentro\":{\"k\":\"ç\"}}");
    EXPECT_EQ(TObjetoJson().Texto(), "{}");
}
