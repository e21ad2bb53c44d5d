// A cola HTTP em processo, com o instantâneo alimentado pelo teste: a ordem entre
// o cliente e a leitura fica nas mãos do teste, sem balança nem relógio.
#include "http/ServidorHttp.h"
#include "http/Escuta.h"
#include "servidor/Instantaneo.h"
#include "servidor/Rotas.h"
#include "tests/servidor/LeituraDeTeste.h"
#include "tests/support/ClienteHttp.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <thread>

using namespace zelq;
using namespace zelq::teste;

namespace {

struct ServidorHttp : ::testing::Test {
    static TConfiguracaoHttp Configuracao() {
        TConfiguracaoHttp cfg;
        cfg.endereco = LerEscuta("127.0.0.1:0");
        cfg.conexoes = 8;
        return cfg;
    }
    ServidorHttp() : http(Configuracao(), RotasDaBalanca(inst, trafego)) {
        porta = static_cast<uint16_t>(http.Endereco().porta);
        Publicar(inst, 0); // o prato vazio
    }
    // Um pedido de venda que já chegou e espera o item.
    void PedirItem(TConexaoHttp& c, const char* metodo = "GET") {
        c.Pedir(metodo, "/peso?estavel=1&depois=ultima&espera=5000");
        // Só ordem, não tempo: o pedido chega e começa a esperar.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    TRespostaHttp Item() {
        return PedirHttp(porta, "GET", "/peso?estavel=1&depois=ultima&espera=500");
    }

    TInstantaneo inst;
    TAnelDeTrafego trafego{10};
    TServidorHttp http;
    uint16_t porta = 0;
};

} // namespace

// O cliente fecha a conexão no instante em que o item assenta: a resposta não
// chega a ninguém, e o item segue à venda para o próximo pedido.
TEST_F(ServidorHttp, ItemDeQuemFechouSegueAVenda) {
    {
        TConexaoHttp foiEmbora(porta);
        PedirItem(foiEmbora);
        ::shutdown(foiEmbora.Descritor(), SHUT_RDWR);
    }
    Publicar(inst, 0.9);
    const TRespostaHttp r = Item();
    EXPECT_EQ(r.codigo, 200) << r.corpo;
    EXPECT_EQ(r.corpo.rfind(R"({"peso":0.9,)", 0), 0u) << r.corpo;
    // Entregue, ele está vendido.
    EXPECT_EQ(Item().codigo, 504);
}

// HEAD responde como o GET, sem o corpo: o número do item nunca chega a quem
// pediu, e o item não é vendido.
TEST_F(ServidorHttp, HeadNaoVende) {
    TConexaoHttp c(porta);
    PedirItem(c, "HEAD");
    Publicar(inst, 1.5);
    const TRespostaHttp head = c.Receber(20000, true);
    EXPECT_EQ(head.codigo, 200);
    EXPECT_TRUE(head.corpo.empty());
    EXPECT_EQ(Item().codigo, 200);
}
