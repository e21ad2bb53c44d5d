#include "platform/IniFile.h"
#include "platform/Erros.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zelq;
using namespace zelq::teste;

TEST(IniFile, NomeSimplesMoraNaPastaDeConfiguracaoEACriaNaPrimeiraGravacao) {
    TAmbiente amb;
    TIniFile ini("ZELQ.INI");
    EXPECT_EQ(ini.FileName(), amb.ArquivoIni());
    EXPECT_EQ(ini.ReadString("BALANCA", "MODELO", "padrao"), "padrao");
    EXPECT_FALSE(std::filesystem::exists(amb.ArquivoIni()));
    ini.WriteString("BALANCA", "MODELO", "TOLEDO");
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\n");
}

TEST(IniFile, CaixaOrdemELinhasAlheiasPreservadas) {
    TAmbiente amb;
    amb.GravarIni(
        "; comentário do operador\n[Outra]\nchave=1\n\n[balanca]\nporta=COM3\nBPS=4800\n");
    TIniFile ini("ZELQ.INI");
    EXPECT_EQ(ini.ReadString("BALANCA", "PORTA", ""), "COM3");
    ini.WriteInteger("Balanca", "bps", 9600);
    const std::string conteudo = amb.LerIni();
    EXPECT_NE(conteudo.find("; comentário do operador"), std::string::npos);
    EXPECT_NE(conteudo.find("[Outra]\nchave=1"), std::string::npos);
    EXPECT_NE(conteudo.find("porta=COM3\nBPS=9600"), std::string::npos);
}

TEST(IniFile, ArquivosMalformadosLemSemQuebrar) {
    TAmbiente amb;
    struct Caso {
        std::string conteudo;
        std::string porta;
    } casos[] = {
        {"lixo sem igual\n[BALANCA]\n???\nPORTA=COM2\n", "COM2"},
        {"\xEF\xBB\xBF[BALANCA]\r\nPORTA=COM4\r\n", "COM4"},
        {"[BALANCA]\nPORTA=COM5\nPORTA=COM6\n", ""}, // duplicada: uma das duas, sem quebrar
        {"PORTA=COM7\n", "padrao"},                  // sem seção
        {"[BALANCA]\nPORTA=" + std::string(5000, 'x') + "\n", std::string(2047, 'x')},
    };
    for (const auto& c : casos) {
        amb.GravarIni(c.conteudo);
        TIniFile ini("ZELQ.INI");
        const std::string porta = ini.ReadString("BALANCA", "PORTA", "padrao");
        if (c.porta.empty()) {
            EXPECT_TRUE(porta == "COM5" || porta == "COM6") << porta;
        } else {
            EXPECT_EQ(porta, c.porta);
        }
        ini.WriteString("BALANCA", "BITS", "8"); // regrava sem quebrar
    }
}

TEST(IniFile, InteirosENumeros) {
    TAmbiente amb(',');
    amb.GravarIni("[S]\na=0x2580\nb=abc\nc=-12\nd=\ne=1,5\nf=1.5\ng=99999999999\n");
    TIniFile ini("ZELQ.INI");
    EXPECT_EQ(ini.ReadInteger("S", "a", 1), 9600);
    EXPECT_EQ(ini.ReadInteger("S", "b", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "c", 1), -12);
    EXPECT_EQ(ini.ReadInteger("S", "d", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "g", 1), 1);
    EXPECT_EQ(ini.ReadFloat("S", "e", 1), 1.5);
    EXPECT_EQ(ini.ReadFloat("S", "f", 1), 1); // ponto não é o separador aqui
    EXPECT_EQ(ini.ReadFloat("S", "d", 2), 2);
    ini.WriteFloat("S", "h", 1.5);
    EXPECT_EQ(ini.ReadString("S", "h", ""), "1,5");
}

TEST(IniFile, FalhaAoGravarAvisaEMantemOArquivo) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=URANO\n");
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read);
    TIniFile ini("ZELQ.INI");
    try {
        ini.WriteString("BALANCA", "MODELO", "TOLEDO");
        FAIL();
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + amb.ArquivoIni());
    }
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=URANO\n");

    // A pasta de configuração ocupada por um arquivo: não há onde gravar.
    TPastaTemporaria outra;
    setenv("XDG_CONFIG_HOME", outra.Caminho().c_str(), 1);
    GravarArquivo(outra.Caminho() + "/zelq", "não é pasta");
    TIniFile bloqueado("ZELQ.INI");
    EXPECT_THROW(bloqueado.WriteInteger("BALANCA", "BPS", 1), EIniFileError);
}
