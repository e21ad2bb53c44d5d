// A janela "Tráfego" guarda um registro fiel: um relógio e um cabeçalho do
// começo do registro (a primeira abertura ou o último "Limpar"), e a pausa diz
// quanto deixou de fora.
#include "app/qt/uFrmTrafego.h"
#include "platform/FormatoDeTrafego.h"
#include "tests/support/Ambiente.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace zelq;
using namespace zelq::teste;
using namespace std::chrono_literals;

namespace {

struct JanelaDoTrafego : ::testing::Test {
    JanelaDoTrafego() {
        janela.show();
        janela.Comecar(Fatos("COM1"));
    }
    static TFatosDaCaptura Fatos(const std::string& porta) {
        return {porta, "/dev/pts/9", "Toledo", "9600 8N1", std::chrono::system_clock::now()};
    }
    // Um pedaço 'depois' do começo do teste.
    void Chegou(std::chrono::milliseconds depois, TSentido sentido, const std::string& dados) {
        janela.Trafego({comeco + depois, sentido, dados});
    }
    std::vector<TLinhaDeTrafego> Salvo() {
        const std::string arquivo = amb.Pasta() + "/trafego.txt";
        EXPECT_TRUE(janela.SalvarEm(arquivo));
        const std::string salvo = LerArquivo(arquivo);
        // A segunda linha: porta, dispositivo, modelo, linha e início.
        const size_t fimDaPrimeira = salvo.find('\n');
        cabecalho = salvo.substr(fimDaPrimeira + 1,
                                 salvo.find('\n', fimDaPrimeira + 1) - fimDaPrimeira - 1);
        return LerTrafego(salvo);
    }

    TAmbiente amb;
    std::chrono::steady_clock::time_point comeco = std::chrono::steady_clock::now();
    TFTrafego janela;
    std::string cabecalho;
};

} // namespace

TEST_F(JanelaDoTrafego, FecharEAbrirDeNovoContinuaOMesmoRegistro) {
    Chegou(1000ms, TSentido::Envio, "\x05");
    const std::string antes = (Salvo(), cabecalho);
    janela.close();
    janela.show();
    janela.Comecar(Fatos("COM1")); // a janela principal volta a acompanhar a porta
    Chegou(2000ms, TSentido::Envio, "\x05");
    const auto linhas = Salvo();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_LT(linhas[0].ms, linhas[1].ms); // um relógio só
    EXPECT_GE(linhas[1].ms - linhas[0].ms, 900);
    EXPECT_EQ(cabecalho, antes); // o cabeçalho é o do começo

    // Outra porta no mesmo registro vira uma linha de evento, não outro cabeçalho.
    janela.Comecar(Fatos("COM2"));
    const auto depois = Salvo();
    ASSERT_EQ(depois.size(), 3u);
    EXPECT_EQ(depois[2].sentido, TSentido::Evento);
    EXPECT_EQ(depois[2].dados.rfind("acompanhando porta=COM2 ", 0), 0u) << depois[2].dados;
    EXPECT_EQ(cabecalho, antes);
}

TEST_F(JanelaDoTrafego, LimparComecaUmRegistroNovo) {
    Chegou(5000ms, TSentido::Recepcao,
           "\x02"
           "01250\x03");
    ASSERT_EQ(Salvo().size(), 1u);
    const std::string antes = cabecalho;
    QTest::qWait(1100); // o início do cabeçalho tem segundos
    QTest::mouseClick(janela.btLimpar, Qt::LeftButton);
    EXPECT_TRUE(janela.Texto->toPlainText().isEmpty());
    janela.Trafego({std::chrono::steady_clock::now() + 10ms, TSentido::Envio, "\x05"});
    const auto linhas = Salvo();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_LT(linhas[0].ms, 1000); // o relógio recomeçou no "Limpar"
    EXPECT_NE(cabecalho, antes);
}

TEST_F(JanelaDoTrafego, PausaMostraContinuarEContaOQueFicouDeFora) {
    QTest::mouseClick(janela.btPausar, Qt::LeftButton);
    EXPECT_EQ(janela.btPausar->text(), "Continuar");
    Chegou(10ms, TSentido::Envio, "\x05");
    Chegou(20ms, TSentido::Recepcao, std::string(40, '0')); // duas linhas: 32 e 8 bytes
    EXPECT_TRUE(janela.Texto->toPlainText().isEmpty());
    QTest::mouseClick(janela.btPausar, Qt::LeftButton);
    EXPECT_EQ(janela.btPausar->text(), "Pausar");
    const auto linhas = Salvo();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(linhas[0].dados, "pausa: 3 linhas deixadas de fora");

    // Uma pausa sem nada perdido não deixa linha.
    QTest::mouseClick(janela.btPausar, Qt::LeftButton);
    QTest::mouseClick(janela.btPausar, Qt::LeftButton);
    EXPECT_EQ(Salvo().size(), 1u);
}
