// zelq-servidor: a balança para o PDV que roda no navegador. Lê a balança com a
// configuração "Serial" de ZELQ.INI, uma leitura atrás da outra, e serve a última
// por HTTP local. Termina limpo em SIGINT, SIGTERM ou SIGHUP (porta fechada), ou
// quando o gerenciador de serviços do Windows manda parar.
//
// Saída: 0 ao terminar por sinal, 1 quando não consegue começar (a mensagem vai
// para a saída de erro), 2 em erro de uso.
#include "http/Bilhetes.h"
#include "http/Escuta.h"
#include "http/ServidorHttp.h"
#include "http/Soquete.h"
#include "http/TokenDeAcesso.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/Mensagens.h"
#include "platform/PedidoDeFim.h"
#include "platform/Terminal.h"
#include "servidor/Diario.h"
#include "servidor/Instantaneo.h"
#include "servidor/LeitorDaBalanca.h"
#include "servidor/PoliticaDosNavegadores.h"
#include "servidor/PublicadorMqtt.h"
#include "servidor/Rotas.h"
#include "servidor/Servico.h"
#include "settings/CfgMqtt.h"
#include "settings/CfgServidor.h"
#include "settings/OpcoesDaBalanca.h"
#include "settings/uCfgBalanca.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zelq;

namespace {

const char* const Uso =
    "Uso: zelq-servidor [opções]\n"
    "Serve a balança por HTTP local para o PDV no navegador:\n"
    "  GET /peso                      a última leitura\n"
    "  GET /peso?estavel=1            a próxima leitura estável (espera=MS, até 10000)\n"
    "  GET /peso?estavel=1&depois=N   o próximo item depois da leitura N, com o prato\n"
    "                                 vazio entre os dois; depois=ultima: depois do último\n"
    "                                 item dado (PESO_MINIMO, seção [SERVIDOR]); com\n"
    "                                 execucao=E (a de cada resposta), N de outra execução\n"
    "                                 vale desde o começo desta\n"
    "  GET /eventos                   cada mudança, como text/event-stream\n"
    "  GET /saude                     porta, leituras e falhas\n"
    "  GET /trafego                   as últimas linhas do tráfego da porta\n"
    "Lê com a configuração de ZELQ.INI (como a interface \"Serial\"); as origens que o\n"
    "navegador pode usar ficam em ORIGENS, seção [SERVIDOR].\n"
    "As opções mudam só esta execução; o arquivo não é alterado por elas.\n"
    "\n";
const char* const UsoDoServidor =
    "  --escutar END:PORTA  onde escutar (padrão 127.0.0.1:8089; porta 0 escolhe uma livre)\n"
    "  --conexoes N       conexões ao mesmo tempo, de 1 a 1024 (padrão 64)\n"
    "  --token-arquivo ARQUIVO  o token de acesso (a primeira linha, 16 caracteres ou\n"
    "                     mais), no lugar de TOKEN_ARQUIVO de [SERVIDOR]; obrigatório\n"
    "                     para escutar fora do loopback\n"
    "  --prazo-do-pedido MS  quanto um pedido tem para chegar inteiro, contado da\n"
    "                     abertura ou da resposta anterior, de 1000 a 60000 (padrão 10000)\n"
    "  --instalar-servico [opções]  registra e inicia o serviço do Windows ZELQServidor\n"
    "                     com estas opções e o ZELQ.INI da máquina\n"
    "                     (%ProgramData%\\ZELQ\\ZELQ.INI, ou o de --ini)\n"
    "  --remover-servico  para e remove o serviço do Windows\n"
    "  --gravar-origens LISTA  grava ORIGENS (seção [SERVIDOR]) no ZELQ.INI da máquina\n"
    "                     (ou no de --ini) e sai\n"
    "  --politica-dos-navegadores  Windows: a política do Chrome, do Edge e do Chromium\n"
    "                     que deixa as ORIGENS do ZELQ.INI da máquina falarem com a\n"
    "                     rede local sem perguntar (LocalNetworkAccessAllowedForUrls)\n"
    "  --remover-politica-dos-navegadores  tira da política as origens que ela acrescentou\n"
    "  -h, --help         esta ajuda\n";

enum class TModo {
    Servir,
    InstalarServico,
    RemoverServico,
    Servico,
    GravarOrigens,
    Politica,
    RemoverPolitica
};

// As opções que escolhem o que o programa faz no lugar de servir: só uma por vez.
constexpr std::pair<std::string_view, TModo> OpcoesDeModo[] = {
    {"--instalar-servico", TModo::InstalarServico},
    {"--remover-servico", TModo::RemoverServico},
    {"--servico", TModo::Servico},
    {"--gravar-origens", TModo::GravarOrigens},
    {"--politica-dos-navegadores", TModo::Politica},
    {"--remover-politica-dos-navegadores", TModo::RemoverPolitica},
};

// "--a, --b e --c".
std::string NomesDosModos() {
    const size_t n = std::size(OpcoesDeModo);
    std::string nomes;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            nomes += i + 1 == n ? " e " : ", ";
        nomes += OpcoesDeModo[i].first;
    }
    return nomes;
}

struct TOpcoes {
    TModo modo = TModo::Servir;
    // O que vai na linha de comando do serviço instalado: as opções dadas, sem o
    // modo e sem o --ini (que vai à parte, como caminho completo).
    std::vector<std::string> doServico;
    TOpcoesDaBalanca balanca;
    TEnderecoDeEscuta escutar = LerEscuta(EscutaPadrao);
    std::optional<std::string> tokenArquivo;
    std::string origens; // de --gravar-origens
    unsigned conexoes = 64;
    std::chrono::milliseconds prazoDoPedido{10000};
    bool ajuda = false;
};

TOpcoes LerOpcoes(const std::vector<std::string>& args) {
    TOpcoes o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o.ajuda = true;
            continue;
        }
        const auto modo = std::find_if(std::begin(OpcoesDeModo), std::end(OpcoesDeModo),
                                       [&a](const auto& m) { return a == m.first; });
        if (modo != std::end(OpcoesDeModo)) {
            if (o.modo != TModo::Servir)
                throw TErroDeUso{"só um de " + NomesDosModos()};
            o.modo = modo->second;
            if (o.modo == TModo::GravarOrigens)
                o.origens = ValorDaOpcao(args, i);
            continue;
        }
        const size_t inicio = i;
        if (a != "--ini")
            o.doServico.push_back(a);
        if (LerOpcaoDaBalanca(args, i, o.balanca)) {
            if (a != "--ini" && i > inicio)
                o.doServico.push_back(args[i]);
            continue;
        }
        if (a != "--escutar" && a != "--conexoes" && a != "--prazo-do-pedido" &&
            a != "--token-arquivo")
            throw TErroDeUso{"opção desconhecida: " + a};
        const std::string& v = ValorDaOpcao(args, i);
        if (a == "--escutar") {
            o.escutar = EscutaDaOpcao(v);
        } else if (a == "--token-arquivo") {
            o.tokenArquivo = v;
        } else if (a == "--prazo-do-pedido") {
            const int32_t ms = InteiroDaOpcao(a, v, 1000);
            if (ms > 60000)
                throw TErroDeUso{"valor inválido para --prazo-do-pedido: " + v};
            o.prazoDoPedido = std::chrono::milliseconds(ms);
        } else {
            const int32_t n = InteiroDaOpcao(a, v, 1);
            if (n > 1024)
                throw TErroDeUso{"valor inválido para --conexoes: " + v};
            o.conexoes = static_cast<unsigned>(n);
        }
        o.doServico.push_back(v);
    }
    if (o.modo == TModo::RemoverServico && args.size() > 1)
        throw TErroDeUso{"--remover-servico não leva outras opções"};
    return o;
}

// Sem janela: cada erro relatado vira uma linha na saída de erro (o diário do
// systemd, quando roda como serviço).
class TErrosNoDiario : public IExibidorMensagens {
public:
    TErrosNoDiario() : fAnterior(InstalarExibidor(this)) {}
    ~TErrosNoDiario() override { InstalarExibidor(fAnterior); }
    void Exibir(const TMensagem& msg) override {
        Registrar(msg.Texto, msg.Icone == TIconeMensagem::Erro    ? TGravidade::Erro
                             : msg.Icone == TIconeMensagem::Aviso ? TGravidade::Aviso
                                                                  : TGravidade::Informacao);
    }

private:
    IExibidorMensagens* fAnterior;
};

// Cada origem recusada vai ao diário uma vez: quem integra acha ali a origem que
// falta em ORIGENS, e uma página que insiste não enche o diário.
class TOrigensRecusadas {
public:
    void operator()(const std::string& origem) {
        std::lock_guard trava(fTrava);
        if (fDitas.size() > Maximo || !fDitas.insert(origem).second)
            return;
        if (fDitas.size() > Maximo) {
            Registrar("aviso: mais de " + UIntToStr(Maximo) +
                          " origens recusadas; as próximas não serão ditas.",
                      TGravidade::Aviso);
            return;
        }
        Registrar("aviso: recusada a origem " + origem + ", que não está em ORIGENS (seção " +
                      "[SERVIDOR] de " + ArquivoDeConfiguracao() +
                      "); a página recebe 403 com o motivo.",
                  TGravidade::Aviso);
    }

private:
    static constexpr size_t Maximo = 100;
    std::mutex fTrava;
    std::set<std::string> fDitas;
};

// O GET /trafego mostra no máximo tantas linhas, as mais novas.
constexpr size_t LinhasDeTrafegoGuardadas = 1000;

int Servir(const TOpcoes& o, TPedidoDeFim& fim, const std::function<void()>& pronto) {
    const TEnderecoDeEscuta& endereco = o.escutar;
    TAcesso acesso;
    acesso.loopback = endereco.loopback;
    // O arquivo do token e de onde veio o nome dele (para a mensagem).
    std::optional<std::pair<std::string, std::string>> tokenArquivo;
    if (o.tokenArquivo)
        tokenArquivo = {*o.tokenArquivo, "--token-arquivo"};
    TCfgServidor cfg;
    TCfgMqtt mqtt;
    {
        TIniFile ini(ArquivoDeConfiguracao());
        std::vector<std::string> avisos;
        cfg = TCfgServidor::Ler(ini, avisos);
        mqtt = TCfgMqtt::Ler(ini, avisos);
        for (const std::string& aviso : avisos)
            Registrar(aviso, TGravidade::Aviso);
        std::vector<std::string> invalidas;
        acesso.origens = ListaDeOrigens(cfg.origens, &invalidas);
        if (!o.tokenArquivo && !cfg.tokenArquivo.empty())
            tokenArquivo = {cfg.tokenArquivo,
                            "TOKEN_ARQUIVO (seção [SERVIDOR] de " + ini.FileName() + ")"};
        for (const std::string& origem : invalidas)
            Registrar("aviso: " + ini.FileName() + ": \"" + origem +
                          "\" em ORIGENS não é uma origem (esquema://nome[:porta], como "
                          "http://127.0.0.1:8080) e não vale.",
                      TGravidade::Aviso);
    }
    if (!endereco.loopback && !tokenArquivo)
        throw TErroDeUso{"escutar em " + endereco.Texto() +
                         " (fora do loopback) pede um token de acesso: --token-arquivo ARQUIVO "
                         "ou TOKEN_ARQUIVO na seção [SERVIDOR] de " +
                         ArquivoDeConfiguracao() +
                         "; sem ele, qualquer página aberta numa máquina da rede levaria os "
                         "itens do caixa (crie um com: " +
                         ComoCriarUmToken("ARQUIVO") + ")"};
    if (tokenArquivo) {
        acesso.token = LerTokenDeAcesso(tokenArquivo->first, tokenArquivo->second);
        acesso.bilhetes = std::make_shared<TBilhetes>();
    }
    // Os nomes só valem além do loopback; perguntá-los pode esperar pelo DNS.
    if (!endereco.loopback)
        acesso.nomes = NomesDestaMaquina();
    TOrigensRecusadas origensRecusadas;
    acesso.origemRecusada = [&origensRecusadas](const std::string& origem) {
        try {
            origensRecusadas(origem);
        } catch (...) {
            // Sem memória para o aviso: a recusa à página vale do mesmo jeito.
        }
    };
    // O endereço antes da balança: um segundo servidor para aqui, sem disputar a porta.
    TInstantaneo instantaneo;
    instantaneo.DefinirPesoMinimo(cfg.pesoMinimo);
    TAnelDeTrafego trafego(LinhasDeTrafegoGuardadas);
    TConfiguracaoHttp configuracao;
    configuracao.endereco = endereco;
    configuracao.acesso = acesso;
    configuracao.conexoes = o.conexoes;
    configuracao.prazoDoPedido = o.prazoDoPedido;
    configuracao.completarJson = [&instantaneo](std::string& corpo) {
        AcrescentarExecucao(corpo, instantaneo.Execucao());
    };
    std::unique_ptr<TPublicadorMqtt> publicador;
    TExtrasDaBalanca extras;
    if (mqtt.ligado) {
        publicador = std::make_unique<TPublicadorMqtt>(mqtt, LerSenhaDoMqtt(mqtt), instantaneo);
        extras.aoEntregar = [p = publicador.get()](const TLeitura& l) { p->ItemVendido(l); };
        extras.naSaude = [p = publicador.get()](TObjetoJson& json) { p->NaSaude(json); };
    }
    TServidorHttp http(configuracao, RotasDaBalanca(instantaneo, trafego, extras));
    TLeitorDaBalanca leitor(o.balanca, instantaneo, trafego);
    const std::string descricao = leitor.Comecar();
    try {
        // A chave vai para o arquivo depois da [BALANCA], que o motor acabou de
        // completar. De boa vontade: sem ela o servidor serve do mesmo jeito.
        TIniFile ini(ArquivoDeConfiguracao());
        TCfgServidor::Completar(ini);
    } catch (const EIniFileError& e) {
        Registrar(std::string(e.what()) +
                      " (as chaves de [SERVIDOR] não foram acrescentadas; o servidor segue)",
                  TGravidade::Aviso);
    }
    if (!endereco.loopback)
        Registrar("escutando além do loopback (" + http.Endereco().Texto() +
                  "): todo pedido leva o token; o Host só pode ser um endereço IP ou " +
                  "um nome desta máquina.");
    Registrar("servindo " + descricao + " em http://" + http.Endereco().Texto() + "/");
    if (publicador)
        publicador->Comecar();
    pronto();
    fim.Esperar();
    Registrar("terminando.");
    // O offline vai ao broker antes de a leitura parar.
    if (publicador)
        publicador->Parar();
    // A leitura em curso é abandonada já; as esperas acordam com o "parando" e o
    // HTTP dá a quem esperava um instante para receber a resposta.
    leitor.PedirParada();
    instantaneo.Parar();
    http.Parar();
    leitor.Parar();
    return 0;
}

// O ZELQ.INI da máquina pronto para o serviço, que só o lê: criado (ou copiado do
// do usuário) e completado agora, com os direitos de quem instala.
void PrepararConfiguracaoDoServico(const std::string& arquivo) {
    PrepararArquivoDaMaquina(arquivo);
    DefinirArquivoDeConfiguracao(arquivo);
    TCfgBalanca cfg;
    std::vector<std::string> avisos = cfg.Carregar();
    TIniFile ini(ArquivoDeConfiguracao());
    TCfgServidor::Ler(ini, avisos);
    TCfgServidor::Completar(ini);
    for (const std::string& aviso : avisos)
        Escrever(stderr, "zelq-servidor: " + aviso + "\n");
}

int InstalarOServico(const TOpcoes& o) {
    ConferirAdministrador();
    const std::string ini = CaminhoAbsoluto(o.balanca.ini.value_or(ArquivoDaMaquina()));
    PrepararConfiguracaoDoServico(ini);
    std::vector<std::string> argumentos = {"--servico", "--ini", ini};
    argumentos.insert(argumentos.end(), o.doServico.begin(), o.doServico.end());
    InstalarServico(argumentos);
    Escrever(stdout, std::string("serviço ") + NomeDoServico + " instalado e rodando, com " + ini +
                         "; o diário fica no Visualizador de Eventos (log Aplicativo, origem "
                         "ZELQ).\n");
    return 0;
}

// O arquivo que --gravar-origens e --politica-dos-navegadores usam: o de --ini, ou
// o da máquina (no Windows, preparado como para o serviço).
std::string ArquivoDasOrigens(const TOpcoes& o, bool paraGravar) {
    if (o.balanca.ini)
        return CaminhoAbsoluto(*o.balanca.ini);
    return paraGravar ? ArquivoDaMaquinaParaGravar() : ArquivoDaMaquina();
}

int GravarOrigens(const TOpcoes& o) {
    std::vector<std::string> invalidas;
    const std::vector<std::string> origens = ListaDeOrigens(o.origens, &invalidas);
    if (!invalidas.empty())
        throw TErroDeUso{"\"" + invalidas.front() +
                         "\" em --gravar-origens não é uma origem (esquema://nome[:porta], como "
                         "https://pdv.minhaloja.com.br)"};
    const std::string arquivo = ArquivoDasOrigens(o, true);
    std::string lista;
    for (const std::string& origem : origens)
        lista += (lista.empty() ? "" : ", ") + origem;
    TIniFile ini(arquivo);
    TCfgServidor::GravarOrigens(ini, lista);
    Escrever(stdout, "ORIGENS=" + lista + " gravada em " + arquivo +
                         "; vale na próxima partida do servidor.\n");
    return 0;
}

int PoliticaDosNavegadores(const TOpcoes& o) {
    ConferirPoliticaPeloPrograma();
    const std::string arquivo = ArquivoDasOrigens(o, false);
    std::vector<std::string> avisos;
    TIniFile ini(arquivo);
    const std::vector<std::string> origens = ListaDeOrigens(TCfgServidor::Ler(ini, avisos).origens);
    if (origens.empty())
        throw EZelqErro("ORIGENS está vazia em " + arquivo +
                        ": grave as origens antes, com --gravar-origens.");
    GravarPoliticaDosNavegadores(origens);
    Escrever(stdout, "política LocalNetworkAccessAllowedForUrls do Chrome, do Edge e do "
                     "Chromium com " +
                         UIntToStr(origens.size()) + " origens de " + arquivo + ".\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Antes de qualquer thread: o pedido de fim só chega ao main, e o fim é sempre
    // o caminho limpo.
    TPedidoDeFim fim;
    PrepararTerminal();
    PrepararSoquetes();

    const auto erroDeUso = [](const TErroDeUso& e) {
        Escrever(stderr, "zelq-servidor: " + e.mensagem + "\n\n" + Uso + UsoDasOpcoesDaBalanca +
                             UsoDoServidor);
        return 2;
    };
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(ArgumentosDoPrograma(argc, argv));
    } catch (const TErroDeUso& e) {
        return erroDeUso(e);
    }
    if (opcoes.ajuda) {
        Escrever(stdout, std::string(Uso) + UsoDasOpcoesDaBalanca + UsoDoServidor);
        return 0;
    }
    try {
        if (opcoes.modo == TModo::InstalarServico)
            return InstalarOServico(opcoes);
        if (opcoes.modo == TModo::GravarOrigens)
            return GravarOrigens(opcoes);
        if (opcoes.modo == TModo::Politica)
            return PoliticaDosNavegadores(opcoes);
        if (opcoes.modo == TModo::RemoverPolitica) {
            ConferirPoliticaPeloPrograma();
            RemoverPoliticaDosNavegadores();
            Escrever(stdout, "política dos navegadores sem as origens do ZELQ.\n");
            return 0;
        }
        if (opcoes.modo == TModo::RemoverServico) {
            RemoverServico();
            Escrever(stdout, std::string("serviço ") + NomeDoServico +
                                 " parado e removido; o ZELQ.INI da máquina fica.\n");
            return 0;
        }
    } catch (const TErroDeUso& e) {
        return erroDeUso(e);
    } catch (const std::exception& e) {
        Escrever(stderr, std::string("zelq-servidor: ") + e.what() + "\n");
        return 1;
    }
    if (opcoes.balanca.ini)
        DefinirArquivoDeConfiguracao(*opcoes.balanca.ini);
    TErrosNoDiario erros;
    if (opcoes.modo == TModo::Servico) {
        try {
            return RodarComoServico(
                [&](const std::function<void()>& pronto) {
                    try {
                        const int saida = Servir(opcoes, fim, pronto);
                        Registrar("o serviço parou.");
                        return saida;
                    } catch (const TErroDeUso& e) {
                        Registrar("o serviço não começou: " + e.mensagem, TGravidade::Erro);
                    } catch (const std::exception& e) {
                        Registrar(std::string("o serviço não começou: ") + e.what(),
                                  TGravidade::Erro);
                    }
                    return 1;
                },
                fim);
        } catch (const std::exception& e) {
            Registrar(e.what(), TGravidade::Erro);
            return 1;
        }
    }
    try {
        return Servir(opcoes, fim, [] {});
    } catch (const TErroDeUso& e) {
        // Uma combinação das opções com o ZELQ.INI que a linha não tem.
        return erroDeUso(e);
    } catch (const std::exception& e) {
        Registrar(e.what(), TGravidade::Erro);
        return 1;
    }
}
