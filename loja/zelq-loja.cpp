// zelq-loja: as balanças de todos os caixas da loja numa página, ao vivo, a partir
// do broker MQTT em que cada zelq-servidor publica. Termina limpo em SIGINT,
// SIGTERM ou SIGHUP.
//
// Saída: 0 ao terminar por sinal, 1 quando não consegue começar, 2 em erro de uso.
#include "http/Escuta.h"
#include "http/ServidorHttp.h"
#include "http/Soquete.h"
#include "http/TokenDeAcesso.h"
#include "loja/AssinanteDaLoja.h"
#include "loja/Loja.h"
#include "loja/RotasDaLoja.h"
#include "platform/Caminhos.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/OpcoesDeLinha.h"
#include "platform/PedidoDeFim.h"
#include "platform/Terminal.h"
#include "settings/CfgMqtt.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace zelq;

namespace {

const char* const Uso =
    "Uso: zelq-loja [opções]\n"
    "As balanças de todos os caixas da loja numa página, ao vivo, a partir do broker\n"
    "MQTT em que cada zelq-servidor publica ([MQTT] de ZELQ.INI):\n"
    "  GET /              a página (tudo dentro do programa)\n"
    "  GET /api/caixas    cada caixa em JSON, os problemas primeiro\n"
    "  GET /api/caixa?nome=CAIXA  um caixa: saúde, mudanças de estado, itens da última hora\n"
    "  GET /eventos       cada mudança, como text/event-stream\n"
    "\n"
    "  --mqtt URL         o broker (mqtt://host[:porta] ou mqtts://host[:porta]), no\n"
    "                     lugar de SERVIDOR de [MQTT]\n"
    "  --loja NOME        a loja, no lugar de LOJA de [MQTT] (padrão \"loja\")\n"
    "  --ini ARQUIVO      o ZELQ.INI a ler ([MQTT]: PREFIXO, USUARIO, SENHA_ARQUIVO, CA)\n"
    "  --escutar END:PORTA  onde servir a página (padrão 127.0.0.1:8090)\n"
    "  --token-arquivo ARQUIVO  o token de acesso (a primeira linha, 16 caracteres ou\n"
    "                     mais); obrigatório para escutar fora do loopback\n"
    "  -h, --help         esta ajuda\n";

constexpr const char* EscutaDaLoja = "127.0.0.1:8090";

// The command line as given. An absent mqtt or loja leaves the value from ZELQ.INI in force.
struct TOpcoes {
    std::optional<std::string> mqtt, loja, ini, tokenArquivo;
    TEnderecoDeEscuta escutar = LerEscuta(EscutaDaLoja);
    bool ajuda = false;
};

// Compares whole arguments, so --mqtt URL is accepted while --mqtt=URL is an unknown option. A
// repeated option keeps its last value. Usage errors leave as TErroDeUso, which main turns into
// exit code 2.
TOpcoes LerOpcoes(const std::vector<std::string>& args) {
    TOpcoes o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o.ajuda = true;
        } else if (a == "--mqtt") {
            o.mqtt = ValorDaOpcao(args, i);
        } else if (a == "--loja") {
            o.loja = ValorDaOpcao(args, i);
        } else if (a == "--ini") {
            o.ini = ValorDaOpcao(args, i);
        } else if (a == "--token-arquivo") {
            o.tokenArquivo = ValorDaOpcao(args, i);
        } else if (a == "--escutar") {
            o.escutar = EscutaDaOpcao(ValorDaOpcao(args, i));
        } else {
            throw TErroDeUso{"opção desconhecida: " + a};
        }
    }
    if (!o.escutar.loopback && !o.tokenArquivo)
        throw TErroDeUso{"escutar em " + o.escutar.Texto() +
                         " (fora do loopback) pede --token-arquivo: sem token, qualquer máquina "
                         "que alcance o endereço veria a loja (crie um com: " +
                         ComoCriarUmToken("ARQUIVO") + ")."};
    return o;
}

// Diario is also handed to TAssinanteDaLoja; the lock keeps lines from mixing if it logs from
// another thread.
std::mutex TravaDoDiario;

void Diario(const std::string& linha) {
    std::lock_guard trava(TravaDoDiario);
    Escrever(stderr, "zelq-loja: " + linha + "\n");
}

// O [MQTT] de ZELQ.INI com as opções por cima. Sem broker, não há o que mostrar.
TCfgMqtt Configuracao(const TOpcoes& o) {
    std::vector<std::string> avisos;
    TCfgMqtt cfg;
    {
        // The file is read first, so that the options below can override it.
        TIniFile ini(ArquivoDeConfiguracao());
        cfg = TCfgMqtt::Ler(ini, avisos);
    }
    for (const std::string& aviso : avisos)
        Diario("aviso: " + aviso);
    // A malformed URL is a usage error (exit 2), unlike the lack of any broker further down, which
    // ends as a failure to start (exit 1).
    if (o.mqtt && !cfg.DefinirServidor(*o.mqtt))
        throw TErroDeUso{"--mqtt " + *o.mqtt +
                         ": não é mqtt://host[:porta] nem mqtts://host[:porta]"};
    if (o.loja) {
        cfg.loja = NivelDeTopico(*o.loja);
        // A name that NivelDeTopico had to change is refused instead of accepted, because a
        // silently altered name would follow the topics of another loja.
        if (cfg.loja.empty() || cfg.loja != *o.loja)
            throw TErroDeUso{"--loja \"" + *o.loja +
                             "\": só letras e dígitos ASCII, '-', '_' e '.' (até 64)"};
    }
    // Tested last, since either the INI or --mqtt can supply the broker.
    if (!cfg.ligado)
        throw std::runtime_error("sem broker: dê --mqtt mqtt://host[:porta] ou SERVIDOR na seção "
                                 "[MQTT] de " +
                                 ArquivoDeConfiguracao() + ".");
    return cfg;
}

// Builds everything, blocks until a stop is requested and takes it down again. loja is declared
// before servidor and assinante, which refer to it, so it is destroyed after them, even when a
// later step throws.
int Servir(const TOpcoes& o, TPedidoDeFim& fim) {
    const TCfgMqtt cfg = Configuracao(o);
    const std::string senha = LerSenhaDoMqtt(cfg);
    // With prefixo zelq and loja loja-07 the topic prefix becomes zelq/loja-07/, so what follows
    // it in a topic starts with the name of the caixa.
    TLoja loja(cfg.loja, cfg.prefixo + "/" + cfg.loja + "/", cfg.intervaloS);
    TConfiguracaoHttp http;
    http.endereco = o.escutar;
    http.acesso.loopback = o.escutar.loopback;
    http.acesso.propriaOrigem = true;
    http.acesso.ondeFicamAsOrigens = "uma lista de origens, que o zelq-loja não tem: ele atende "
                                     "só a própria página e programas fora do navegador";
    // Os nomes só valem além do loopback; perguntá-los pode esperar pelo DNS.
    if (!o.escutar.loopback)
        http.acesso.nomes = NomesDestaMaquina();
    if (o.tokenArquivo)
        http.acesso.token = LerTokenDeAcesso(*o.tokenArquivo, "--token-arquivo");
    TServidorHttp servidor(http, RotasDaLoja(loja));
    TAssinanteDaLoja assinante(cfg, senha, loja, Diario);
    assinante.Comecar();
    Diario("servindo a loja " + cfg.loja + " em http://" + servidor.Endereco().Texto() +
           "/ (broker " + cfg.Endereco() + ", " + TAssinanteDaLoja::Filtro(cfg) + ")" +
           (o.tokenArquivo ? "; o navegador entra com ?token= uma vez" : ""));
    fim.Esperar();
    Diario("terminando.");
    // The order matters: first the messages stop, then loja.Parar wakes the /eventos streams
    // waiting in Esperar so that they can end, and only then does the server stop. Stopping the
    // server first would leave streams still waiting on the loja.
    assinante.Parar();
    loja.Parar();
    servidor.Parar();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Exists before Servir starts the server and the subscriber, and outlives both.
    TPedidoDeFim fim;
    PrepararTerminal();
    PrepararSoquetes();
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(ArgumentosDoPrograma(argc, argv));
        if (opcoes.ajuda) {
            Escrever(stdout, Uso);
            return 0;
        }
        // Has to precede Servir, whose Configuracao asks for this path.
        if (opcoes.ini)
            DefinirArquivoDeConfiguracao(*opcoes.ini);
        return Servir(opcoes, fim);
    } catch (const TErroDeUso& e) {
        Escrever(stderr, "zelq-loja: " + e.mensagem + "\n\n" + Uso);
        return 2;
    } catch (const std::exception& e) {
        Diario(e.what());
        return 1;
    }
}
