// O JSON que chega de fora (as mensagens do broker): o que é lido, e o que nunca é.
#include "platform/LerJson.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelq;

TEST(LerJson, ValoresLidos) {
    const auto v = LerJson(R"( {"peso": -1.25e1, "estado":"sbEstável", "ok":true, "nada":null,
        "lista":[1, [2], {}], "esc":"a\"b\\c\/d\n\u00e9\ud83d\ude00", "peso": 2} )");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->Objeto());
    EXPECT_EQ(v->NumeroEm("peso"), 2.0); // o último repetido vale
    EXPECT_EQ(v->TextoEm("estado"), "sbEstável");
    EXPECT_EQ(v->LogicoEm("ok"), true);
    EXPECT_EQ(v->Campo("nada")->Tipo(), TValorJson::TTipo::Nulo);
    EXPECT_EQ(v->Campo("lista")->Itens().size(), 3u);
    EXPECT_EQ(v->TextoEm("esc"), "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80");
    // Um tipo que não é o pedido não vira outro.
    EXPECT_FALSE(v->NumeroEm("estado"));
    EXPECT_EQ(v->TextoEm("peso"), "");
    EXPECT_FALSE(v->LogicoEm("falta"));
    EXPECT_EQ(LerJson("0.5")->Numero(), 0.5);
    EXPECT_EQ(LerJson("\"\\ud800x\"")->Texto()[0], "\xEF\xBF\xBDx"); // meio par: o de troca
}

TEST(LerJson, TextosQueNaoSaoJson) {
    const std::string fundo(33, '[');
    for (const char* texto :
         {"",        " ",           "{",     "{\"a\":}", "{\"a\" 1}",  "{a:1}", "[1,]",
          "[1 2]",   "01",          "-",     "1.",       ".5",         "1e",    "+1",
          "NaN",     "Infinity",    "1e400", "tru",      "nul",        "\"abc", "\"a\tb\"",
          "\"\\x\"", "\"\\u12G4\"", "{} {}", "[] x",     "{\"a\":1,}", "'a'"})
        EXPECT_FALSE(LerJson(texto)) << texto;
    EXPECT_FALSE(LerJson(fundo + std::string(33, ']'))) << "fundo demais";
    EXPECT_TRUE(LerJson(std::string(32, '[') + std::string(32, ']')));
}
