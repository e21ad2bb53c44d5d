// O registro da janela "Tráfego" sem janela: o que o Qt e o Win32 mostram e salvam.
#include "janela/RegistroDeTrafego.h"
#include "tests/support/Ambiente.h"

#include <gtest/gtest.h>

using namespace zelq;

TEST(RegistroDeTrafego, PausaContaOQueDeixouDeForaEOutraPortaViraEvento) {
    TRegistroDeTrafego r;
    TFatosDaCaptura fatos{"COM1", "/dev/pts/9", "Toledo", "9600 8N1", {}};
    EXPECT_EQ(r.Comecar(fatos), "");
    EXPECT_EQ(r.Comecar(fatos), ""); // a mesma porta: nada
    const auto agora = std::chrono::steady_clock::now();
    EXPECT_NE(r.Linhas({agora, TSentido::Envio, "\x05"}), "");
    EXPECT_EQ(r.Pausar(true), "");
    EXPECT_EQ(r.Linhas({agora, TSentido::Envio, "\x05"}), "");
    EXPECT_EQ(r.Linhas({agora, TSentido::Envio, "\x05"}), "");
    EXPECT_NE(r.Pausar(false).find("pausa: 2 linhas deixadas de fora"), std::string::npos);
    EXPECT_EQ(r.Pausar(true), "");
    EXPECT_EQ(r.Pausar(false), ""); // nada ficou de fora

    fatos.porta = "COM2";
    EXPECT_NE(r.Comecar(fatos).find("acompanhando porta=COM2 "), std::string::npos);
    // O cabeçalho continua o do começo do registro.
    const std::string arquivo = r.Arquivo("linha");
    EXPECT_NE(arquivo.find("COM1"), std::string::npos);
    EXPECT_EQ(arquivo.substr(arquivo.size() - 6), "linha\n");
}

// Cada troca do que é lido (porta, dispositivo, modelo ou só a linha) vira uma
// linha de evento; depois do "Limpar", o cabeçalho diz o que é lido agora.
TEST(RegistroDeTrafego, CadaTrocaViraEventoEOLimparMostraADeAgora) {
    TRegistroDeTrafego r;
    TFatosDaCaptura fatos{"COM7", "/dev/pts/2", "Toledo", "9600 8N1", {}};
    r.Comecar(fatos);
    struct Caso {
        const char* nome;
        std::function<void(TFatosDaCaptura&)> trocar;
        const char* linha;
    } casos[] = {
        {"linha", [](auto& f) { f.linha = "4800 8N1"; },
         "acompanhando porta=COM7 dispositivo=/dev/pts/2 modelo=Toledo linha=4800 8N1"},
        {"modelo", [](auto& f) { f.modelo = "Filizola"; },
         "acompanhando porta=COM7 dispositivo=/dev/pts/2 modelo=Filizola linha=4800 8N1"},
        {"porta", [](auto& f) { f.porta = "COM8"; },
         "acompanhando porta=COM8 dispositivo=/dev/pts/2 modelo=Filizola linha=4800 8N1"},
        {"dispositivo", [](auto& f) { f.dispositivo = "/dev/pts/5"; },
         "acompanhando porta=COM8 dispositivo=/dev/pts/5 modelo=Filizola linha=4800 8N1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.trocar(fatos);
        const std::string linhas = r.Comecar(fatos);
        EXPECT_NE(linhas.find(std::string(" = ") + c.linha + "\n"), std::string::npos) << linhas;
        EXPECT_EQ(r.Comecar(fatos), "");
    }
    EXPECT_NE(r.Arquivo("").find("porta=COM7 dispositivo=/dev/pts/2 modelo=Toledo linha=9600"),
              std::string::npos);
    r.Limpar();
    EXPECT_NE(r.Arquivo("").find("porta=COM8 dispositivo=/dev/pts/5 modelo=Filizola linha=4800"),
              std::string::npos)
        << r.Arquivo("");
}

// "Salvar…" das duas janelas: o arquivo inteiro, ou o motivo para a caixa.
TEST(RegistroDeTrafego, SalvarGravaOArquivoOuDizPorQueNao) {
    teste::TPastaTemporaria pasta;
    TRegistroDeTrafego r;
    r.Comecar({"COM1", "/dev/pts/9", "Toledo", "9600 8N1", {}});
    const std::string caminho = pasta.Caminho() + "/trafego.txt";
    EXPECT_EQ(r.SalvarEm(caminho, "0.010 > 05  |.|"), std::nullopt);
    EXPECT_EQ(teste::LerArquivo(caminho), r.Arquivo("0.010 > 05  |.|"));
    // Salvar de novo substitui, não acrescenta.
    EXPECT_EQ(r.SalvarEm(caminho, ""), std::nullopt);
    EXPECT_EQ(teste::LerArquivo(caminho), r.Arquivo(""));
    const auto erro = r.SalvarEm(pasta.Caminho() + "/nao/existe.txt", "x");
    ASSERT_TRUE(erro);
    EXPECT_EQ(*erro, "Não foi possível salvar o tráfego em " + pasta.Caminho() +
                         "/nao/existe.txt: No such file or directory");
}
