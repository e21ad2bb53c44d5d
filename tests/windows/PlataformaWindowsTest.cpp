// A plataforma do Windows: nomes de porta, a pasta e a primeira cópia do
// ZELQ.INI, a troca atômica e a trava, o separador do locale, a interrupção e a
// recusa de uma porta que não existe.
#include "platform/ArquivoIni.h"
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/Interrupcao.h"
#include "platform/PortaSerial.h"
#include "platform/SeparadorDecimal.h"
#include "platform/win32/Largo.h"
#include "settings/uCfgBalanca.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

using namespace zelq;
using namespace zelq::teste;

TEST(PlataformaWindows, NomesDePorta) {
    struct Caso {
        const char* porta;
        const char* dispositivo;
    } casos[] = {
        {"COM1", "\\\\.\\COM1"}, {"com12", "\\\\.\\COM12"},
        {"LPT1", "\\\\.\\LPT1"}, {"\\\\.\\COM3", "\\\\.\\COM3"},
        {"COM", "COM"},          {"vendas.csv", "vendas.csv"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(CaminhoDaPorta(c.porta), c.dispositivo) << c.porta;
}

// Numa pasta com acento, o arquivo nasce com as chaves, é trocado de uma vez
// (nenhum temporário fica) e um arquivo somente leitura fica intacto.
TEST(PlataformaWindows, IniNumaPastaComAcentoETrocaAtomica) {
    TPastaTemporaria base;
    const std::string pasta = base.Caminho() + "\\balança";
    TVariavelDeAmbiente appdata("APPDATA", pasta);
    EXPECT_EQ(ResolverArquivoIni("ZELQ.INI"), pasta + "\\ZELQ\\ZELQ.INI");
    TCfgBalanca cfg;
    cfg.Carregar();
    cfg.porta = "COM7";
    cfg.Gravar();
    const std::string conteudo = LerArquivo(pasta + "\\ZELQ\\ZELQ.INI");
    EXPECT_NE(conteudo.find("PORTA=COM7"), std::string::npos) << conteudo;
    const std::filesystem::path ini(Largo(pasta + "\\ZELQ\\ZELQ.INI"));
    int temporarios = 0;
    for (const auto& e : std::filesystem::directory_iterator(ini.parent_path()))
        temporarios += e.path().filename().wstring().find(L".novo") != std::wstring::npos;
    EXPECT_EQ(temporarios, 0);
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY);
    cfg.porta = "COM8";
    EXPECT_THROW(cfg.Gravar(), EIniFileError);
    EXPECT_EQ(LerArquivo(pasta + "\\ZELQ\\ZELQ.INI"), conteudo);
}

// A primeira vez, o ZELQ.INI do programa antigo (aqui a cópia que o Windows
// virtualizou para o usuário) é o ponto de partida; depois ele não é mais lido.
TEST(PlataformaWindows, PrimeiroIniVemDoProgramaAntigo) {
    TAmbiente amb;
    TPastaTemporaria local;
    TVariavelDeAmbiente localAppData("LOCALAPPDATA", local.Caminho());
    wchar_t windows[MAX_PATH];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring semUnidade = std::wstring(windows, n).substr(2); // "\windows"
    const std::filesystem::path virtualStore =
        Largo(local.Caminho()) + L"\\VirtualStore" + semUnidade;
    std::filesystem::create_directories(virtualStore);
    {
        std::ofstream antigo(virtualStore / L"ZELQ.INI", std::ios::binary);
        antigo << "[BALANCA]\r\nMODELO=FILIZOLA\r\nPORTA=COM4\r\n";
    }
    TCfgBalanca cfg;
    cfg.Carregar();
    EXPECT_EQ(cfg.modelo, "FILIZOLA");
    EXPECT_EQ(cfg.porta, "COM4");
    EXPECT_NE(amb.LerIni().find("MODELO=FILIZOLA"), std::string::npos);
    // O antigo muda depois: o do usuário já é o que vale.
    {
        std::ofstream antigo(virtualStore / L"ZELQ.INI", std::ios::binary);
        antigo << "[BALANCA]\r\nMODELO=URANO\r\n";
    }
    cfg.Carregar();
    EXPECT_EQ(cfg.modelo, "FILIZOLA");
}

TEST(PlataformaWindows, TravaDoIniEntreDoisGravadores) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\r\n");
    const TTravaDoIni primeira(amb.ArquivoIni(), amb.ArquivoIni());
    // Outro gravador (outro handle) espera e desiste com o porquê.
    auto segunda = std::async(std::launch::async, [&] {
        return MensagemDoErro([&] { TTravaDoIni outra(amb.ArquivoIni(), amb.ArquivoIni()); });
    });
    EXPECT_NE(segunda.get().find("há mais de 5 s"), std::string::npos);
}

TEST(PlataformaWindows, SeparadorPeloLocaleDoWindows) {
    EXPECT_EQ(SeparadorCompilado("pt_BR.UTF-8"), ',');
    EXPECT_EQ(SeparadorCompilado("de_DE"), ',');
    EXPECT_EQ(SeparadorCompilado("en_US"), '.');
    EXPECT_EQ(SeparadorDoLocale("pt_BR.UTF-8"), ',');
    const char sistema = SeparadorDoSistema();
    EXPECT_TRUE(sistema == ',' || sistema == '.');
}

TEST(PlataformaWindows, InterrupcaoAcordaERearma) {
    TInterrupcao i;
    EXPECT_FALSE(i.Esperar(std::chrono::milliseconds(0)));
    i.Disparar();
    // Disparada fica, até quem espera rearmar.
    EXPECT_TRUE(i.Esperar(std::chrono::milliseconds(60000)));
    EXPECT_TRUE(i.Esperar(std::chrono::milliseconds(0)));
    i.Rearmar();
    EXPECT_FALSE(i.Esperar(std::chrono::milliseconds(0)));
}

TEST(PlataformaWindows, PortaQueNaoExisteDizOQueConferir) {
    auto porta = CriarPortaSerial();
    porta->SetRaiseExcept(true);
    const std::string erro = MensagemDoErro([&] { porta->Connect("COM200"); });
    EXPECT_EQ(erro.rfind("Communication error ", 0), 0u) << erro;
    EXPECT_NE(erro.find("(COM200 → \\\\.\\COM200). A porta não existe"), std::string::npos) << erro;
    EXPECT_FALSE(porta->InstanceActive());
}
