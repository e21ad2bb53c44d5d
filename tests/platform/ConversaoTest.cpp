/*
 * Checks the conversions between text and numbers, the text helpers and the choice of decimal
 * separator, mostly with tables of cases run by a loop that prints the failing input. Some
 * functions receive the separator as an argument, while FormatFloat uses the one set for the
 * process, so the tests that call it change that setting through a guard. The compiled-locale test
 * runs only outside Windows and needs the localedef tool.
 */
#include "platform/Conversao.h"
#include "platform/Codificacao.h"
#include "platform/Erros.h"
#include "platform/SeparadorDecimal.h"
#include "platform/Texto.h"

#ifndef _WIN32
#include "tests/support/Ambiente.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

using namespace zelq;

namespace {

// Sets the process-wide separator for one scope. The old value is saved in the initializer, before
// the body changes it, so the destructor can put it back even when an ASSERT leaves the test
// early.
class SeparadorFixo {
public:
    explicit SeparadorFixo(char s) : fAnterior(DecimalSeparator()) { SetDecimalSeparator(s); }
    ~SeparadorFixo() { SetDecimalSeparator(fAnterior); }

private:
    char fAnterior;
};

} // namespace

TEST(Conversao, InteirosComPrefixosEBrancos) {
    // Hexadecimal is accepted after $, x or 0x: $1F is 31 and 0x2580 is 9600. Leading blanks are
    // allowed but trailing ones are not, and 2147483648, one past the 32-bit maximum, fails
    // instead of wrapping.
    struct Caso {
        const char* texto;
        bool ok;
        int32_t valor;
    } casos[] = {
        {"1250", true, 1250},
        {"  1250", true, 1250},
        {"+7", true, 7},
        {"-12", true, -12},
        {"$1F", true, 31},
        {"x1f", true, 31},
        {"0x2580", true, 9600},
        {"0X2580", true, 9600},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"1250 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"0x", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : casos) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.texto, v), c.ok) << c.texto;
        // The value is compared only on success; the 0 in the failing rows is a filler.
        if (c.ok) {
            EXPECT_EQ(v, c.valor) << c.texto;
        }
    }
    EXPECT_THROW(StrToInt("abc"), EConvertError);
}

TEST(Conversao, DecimaisSoAceitamOSeparadorDado) {
    // With a comma as separator, 1.250 is refused rather than read as 1250 or 1.25. Unlike
    // integers, blanks are allowed on both sides, and a lone separator counts as 0.
    struct Caso {
        const char* texto;
        char sep;
        bool ok;
        double valor;
    } casos[] = {
        {"1,250", ',', true, 1.25},
        {"1.250", ',', false, 0},
        {"1.250", '.', true, 1.25},
        {" -1,5 ", ',', true, -1.5},
        {",", ',', true, 0},
        {",5", ',', true, 0.5},
        {"5,", ',', true, 5},
        {"1e3", '.', true, 1000},
        {"1,5E-2", ',', true, 0.015},
        {"1e", '.', false, 0},
        {"1.250,5", ',', false, 0},
        {"", ',', false, 0},
        {"+2", ',', true, 2},
        {"1 000", ',', false, 0},
        {"I", ',', false, 0},
        // Estouro não converte (nunca 0); pequeno demais vale 0.
        {"1e400", '.', false, 0},
        {"-1,5e999", ',', false, 0},
        {"1e99999999999", '.', false, 0},
        {"1e-400", '.', true, 0},
        {"-1e-400", '.', true, 0},
        {"0,0e999", ',', true, 0},
    };
    for (const auto& c : casos) {
        // No row expects -99, so finding it afterwards proves that a failed conversion left the
        // variable alone.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.texto, v, c.sep), c.ok) << c.texto << " sep " << c.sep;
        if (!c.ok) {
            EXPECT_EQ(v, -99) << c.texto; // o valor não é tocado
        }
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.valor) << c.texto;
        }
    }
}

TEST(Conversao, TextoMaisCurtoNosDoisSeparadores) {
    // The sum 0.1 + 0.2 is slightly above 0.3 in binary and must lose that tail. The rows also
    // mark where the exponent form starts: 0.00001 is written out but 0.000001 is 1E-6, and
    // 999999999999999 is written out but 1e15 is 1E15.
    struct Caso {
        double valor;
        const char* virgula;
        const char* ponto;
    } casos[] = {
        {0, "0", "0"},
        {1.234, "1,234", "1.234"},
        {-0.012, "-0,012", "-0.012"},
        {1234, "1234", "1234"},
        {0.1 + 0.2, "0,3", "0.3"},
        {12.5, "12,5", "12.5"},
        {0.00001, "0,00001", "0.00001"},
        {0.000001, "1E-6", "1E-6"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {1e15, "1E15", "1E15"},
        {1.5e20, "1,5E20", "1.5E20"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(FloatToStr(c.valor, ','), c.virgula);
        EXPECT_EQ(FloatToStr(c.valor, '.'), c.ponto);
    }
}

TEST(Conversao, MascaraDoVisorNosDoisSeparadores) {
    // The mask asks for at least two integer digits and exactly three decimals, so 123.4567 keeps
    // all its integer digits and rounds to 123,457. The minus sign is decided after rounding:
    // -0.0004 becomes 00,000, while -0.001 keeps it.
    struct Caso {
        double valor;
        const char* esperado; // com vírgula
    } casos[] = {
        {1.234, "01,234"},  {0, "00,000"},       {123.4567, "123,457"}, {-1.25, "-01,250"},
        {0.0004, "00,000"}, {-0.0004, "00,000"}, {12.9999, "13,000"},   {-0.001, "-00,001"},
    };
    for (char sep : {',', '.'}) {
        // FormatFloat has no separator argument, so the global one is switched for each pass.
        SeparadorFixo s(sep);
        for (const auto& c : casos) {
            // The table is written with commas; this copy takes the separator under test.
            std::string esperado = c.esperado;
            for (char& ch : esperado)
                if (ch == ',')
                    ch = sep;
            EXPECT_EQ(FormatFloat("00.000", c.valor), esperado) << c.valor;
        }
    }
}

TEST(Conversao, MascaraLongaNaoLeMemoriaNaoPreenchida) {
    SeparadorFixo s(',');
    // 600 decimals are far more than a double can supply, so the missing positions must be filled
    // in by the formatter.
    const std::string mascara = "0." + std::string(600, '0');
    for (double v : {1.25, 1e300, -3e-300}) {
        const std::string texto = FormatFloat(mascara, v);
        const size_t virgula = texto.find(',');
        ASSERT_NE(virgula, std::string::npos) << v;
        // For 1.25 the text has 602 characters; without the integer digit and the comma, 600
        // remain.
        EXPECT_EQ(texto.size() - virgula - 1, 600u) << v;
        // Stray memory would most likely show up as some other character here.
        EXPECT_EQ(texto.find_first_not_of("-0123456789,"), std::string::npos) << v;
    }
    EXPECT_EQ(FormatFloat(mascara, 1.25).substr(0, 6), "1,2500");
}

TEST(Conversao, ResultadoDistingueEstouroDeTextoQueNaoENumero) {
    int32_t n = 0;
    double d = 0;
    // Numbers that are well formed but too large are told apart from text such as 12a, whatever
    // the sign or base.
    EXPECT_EQ(ConverterInteiro("99999999999", n), TConversao::ForaDaFaixa);
    EXPECT_EQ(ConverterInteiro("-2147483649", n), TConversao::ForaDaFaixa);
    EXPECT_EQ(ConverterInteiro("$FFFFFFFFFFFFFFFFFF", n), TConversao::ForaDaFaixa);
    EXPECT_EQ(ConverterInteiro("12a", n), TConversao::NaoNumero);
    // The two texts differ only in the exponent digits: with 999 it is a valid number that
    // overflows, without them it is not a number.
    EXPECT_EQ(ConverterDecimal("1.e999", d, '.'), TConversao::ForaDaFaixa);
    EXPECT_EQ(ConverterDecimal("1.e", d, '.'), TConversao::NaoNumero);
}

TEST(Conversao, TextoAnsiViraUtf8) {
    EXPECT_EQ(TextoAnsiParaUtf8("Balança"), "Balança"); // já é UTF-8
    // The literal is split because a hex escape would otherwise swallow the following a as another
    // digit. The lone E7 byte is not valid UTF-8, so the text is read as Windows-1252.
    EXPECT_EQ(TextoAnsiParaUtf8("Balan\xE7"
                                "a"),
              "Balança");                                     // Windows-1252
    EXPECT_EQ(TextoAnsiParaUtf8("\x80 5"), "\xE2\x82\xAC 5"); // euro
    EXPECT_EQ(TextoAnsiParaUtf8("\xC3"), "\xC3\x83");         // UTF-8 truncado
}

TEST(Conversao, AparaECaixa) {
    // Trimming removes control characters such as 0x02 as well as blanks.
    EXPECT_EQ(Trim("\x02 \t abc \r\n"), "abc");
    // Only ASCII letters change case; the bytes of ç and ã pass through untouched.
    EXPECT_EQ(UpperCase("ação"), "AçãO");
    EXPECT_TRUE(SameText("toledo", "TOLEDO"));
}

// O separador decimal vem do ambiente na ordem do POSIX, e o de pt_BR é a vírgula
// mesmo sem o locale compilado na máquina.
TEST(SeparadorDecimal, OrdemDoAmbienteEIdiomas) {
    using TVariaveis = std::map<std::string, std::string>;
    // LC_ALL wins over LC_NUMERIC, which wins over LANG. A variable that is set but empty counts
    // as absent, and with none of them the result is C.
    struct Caso {
        TVariaveis ambiente;
        std::string locale;
    } casos[] = {
        {{{"LC_ALL", "pt_BR.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}, {"LANG", "C"}}, "pt_BR.UTF-8"},
        {{{"LC_ALL", ""}, {"LC_NUMERIC", "en_US.UTF-8"}, {"LANG", "pt_BR.UTF-8"}}, "en_US.UTF-8"},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt_BR.UTF-8"},
        {{}, "C"},
    };
    for (const auto& c : casos) {
        // The lookup is passed in as a function, so the real environment is neither read nor
        // changed. The returned pointers belong to the case's map, which outlives the call.
        const std::string nome = LocaleNumerico([&](const char* v) -> const char* {
            const auto it = c.ambiente.find(v);
            return it == c.ambiente.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(nome, c.locale);
    }
    // Language alone does not settle it: es_ES uses a comma and es_MX a point, de_DE a comma and
    // de_CH a point.
    struct Separador {
        const char* locale;
        char separador;
    } separadores[] = {
        {"pt_BR.UTF-8", ','},
        {"pt_BR", ','},
        {"pt_PT.UTF-8@euro", ','},
        {"de_DE.UTF-8", ','},
        {"en_US.UTF-8", '.'},
        {"en_GB", '.'},
        {"C", '.'},
        {"C.UTF-8", '.'},
        {"POSIX", '.'},
        {"", '.'},
        {"es_MX.UTF-8", '.'},
        {"es_ES.UTF-8", ','},
        {"de_CH.UTF-8", '.'},
        {"en_ZA.UTF-8", ','},
    };
    for (const auto& s : separadores)
        EXPECT_EQ(SeparadorDoLocale(s.locale), s.separador) << s.locale;
}

#ifndef _WIN32
// O locale compilado vale antes da tabela: o en_DK da glibc usa a vírgula, e a
// tabela (inglês) diria ponto. Compilado numa pasta só do teste (LOCPATH).
TEST(Conversao, SeparadorDoLocaleCompiladoAntesDaTabela) {
    teste::TPastaTemporaria pasta;
    const std::string comando =
        "localedef -i en_DK -f UTF-8 " + pasta.Caminho() + "/en_DK.UTF-8 >/dev/null 2>&1";
    ASSERT_EQ(std::system(comando.c_str()), 0) << "localedef (pacote locales) não compilou en_DK";
    // LOCPATH makes the C library search this folder for compiled locales. It is set only after
    // localedef has written en_DK there.
    teste::TVariavelDeAmbiente locpath("LOCPATH", pasta.Caminho());
    EXPECT_EQ(SeparadorCompilado("en_DK.UTF-8"), ',');
    // The same comma from the general function shows that the compiled answer was preferred.
    EXPECT_EQ(SeparadorDoLocale("en_DK.UTF-8"), ',');
}
#endif
