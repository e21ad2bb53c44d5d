// Desempenho do zelq-servidor pelo loopback, com uma Toledo falsa num pty:
// 50 clientes keep-alive pedindo /peso o mais rápido que conseguem, 200
// clientes ouvindo /eventos, 50 caixas vendendo item após item com depois=N e o
// peso estável depois do prato assentar, com as duas pausas; e o publicador MQTT
// com a balança mudando de peso a cada leitura, por um mosquitto local.
// Meta: p99 até 5 ms, nenhum erro, memória estável; MQTT: p99 até 20 ms da
// leitura à mensagem no assinante, até 1 MB a mais de memória.
// Rodar com: make bench (ZELQ_BENCH_SEGUNDOS muda os 30 s de cada medida).
#include "bench/Medidas.h"
#include "platform/Conversao.h"
#include "platform/Texto.h"
#include "tests/support/ClienteHttp.h"
#include "tests/support/Pty.h"

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace zelq;
using namespace zelq::teste;
using namespace zelq::bench;
using Relogio = std::chrono::steady_clock;

namespace {

// Uma Toledo que muda de peso a cada pedido (cada leitura vira um evento) e o
// servidor num processo próprio lendo-a; a porta HTTP vem do anúncio. Sem
// respostas, quem faz a balança no pty é quem chama (Pty()).
class TServidorMedido {
public:
    explicit TServidorMedido(std::vector<std::string> respostas = {"\x02"
                                                                   "01250\x03",
                                                                   "\x02"
                                                                   "01300\x03"},
                             std::vector<std::string> extras = {}, const std::string& ini = "") {
        if (!respostas.empty()) {
            fBalanca = std::make_unique<TBalancaFalsa>(fPty);
            fBalanca->RespostasEmCiclo(std::move(respostas));
        }
        char pasta[] = "/tmp/zelq-bench-XXXXXX";
        if (!mkdtemp(pasta))
            return;
        fPasta = pasta;
        if (!ini.empty()) {
            std::filesystem::create_directories(fPasta + "/zelq");
            std::ofstream(fPasta + "/zelq/ZELQ.INI") << ini;
        }
        int canal[2];
        if (pipe(canal) != 0)
            return;
        const std::string porta = fPty.Nome();
        fPid = fork();
        if (fPid == 0) {
            setenv("XDG_CONFIG_HOME", fPasta.c_str(), 1);
            dup2(canal[1], STDERR_FILENO);
            close(canal[0]);
            std::vector<std::string> args = {ZELQ_SERVIDOR, "--modelo",   "toledo",
                                             "--porta",     porta,        "--escutar",
                                             "127.0.0.1:0", "--conexoes", "256"};
            args.insert(args.end(), extras.begin(), extras.end());
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZELQ_SERVIDOR, argv.data());
            _exit(127);
        }
        close(canal[1]);
        std::string anuncio;
        const auto prazo = Relogio::now() + std::chrono::seconds(10);
        while (anuncio.find("/\n") == std::string::npos && Relogio::now() < prazo) {
            pollfd p{canal[0], POLLIN, 0};
            char buf[512];
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = read(canal[0], buf, sizeof buf);
            if (n <= 0)
                break;
            anuncio.append(buf, static_cast<size_t>(n));
        }
        close(canal[0]);
        const std::string marca = "http://127.0.0.1:";
        const size_t em = anuncio.find(marca);
        if (em == std::string::npos)
            return;
        const size_t inicio = em + marca.size();
        Porta = static_cast<uint16_t>(
            StrToInt(anuncio.substr(inicio, anuncio.find('/', inicio) - inicio)));
    }
    // Pronto quando anunciou a porta e a primeira leitura chegou.
    bool Pronto() const {
        for (int i = 0; Porta && i < 100; ++i) {
            if (PedirHttp(Porta, "GET", "/peso").codigo == 200)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    ~TServidorMedido() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        if (!fPasta.empty())
            std::filesystem::remove_all(fPasta);
    }
    TServidorMedido(const TServidorMedido&) = delete;
    TServidorMedido& operator=(const TServidorMedido&) = delete;

    // Memória residente (VmRSS) do servidor, em kB.
    int64_t RssKb() const { return bench::RssKb(fPid); }

    // Leituras feitas até agora, pelo /saude.
    int64_t Leituras() const {
        const std::string corpo = PedirHttp(Porta, "GET", "/saude").corpo;
        const size_t em = corpo.find("\"leituras\":");
        if (em == std::string::npos)
            return 0;
        const size_t inicio = em + 11;
        return StrToInt(corpo.substr(inicio, corpo.find(',', inicio) - inicio));
    }

    TPty& Pty() { return fPty; }
    uint16_t Porta = 0;

private:
    TPty fPty;
    std::unique_ptr<TBalancaFalsa> fBalanca;
    pid_t fPid = -1;
    std::string fPasta;
};

// O número e a hora (lido_em) da leitura mais nova: o ritmo da leitura medido
// pelas horas que ela mesma deu, sem a demora do pedido sob carga.
struct TMarcaDeLeitura {
    int64_t numero = 0;
    std::chrono::system_clock::time_point quando;
};

std::optional<TMarcaDeLeitura> MarcaDeLeitura(uint16_t porta) {
    const std::string corpo = PedirHttp(porta, "GET", "/peso").corpo;
    const size_t n = corpo.find("\"leitura\":"), d = corpo.find("\"lido_em\":\"");
    if (n == std::string::npos || d == std::string::npos)
        return std::nullopt;
    const auto quando = LerDataUtc(std::string_view(corpo).substr(d + 11, 24));
    if (!quando)
        return std::nullopt;
    return TMarcaDeLeitura{StrToInt(corpo.substr(n + 10, corpo.find(',', n) - n - 10)), *quando};
}

// Leituras por segundo durante 'segundos'.
double RitmoDaLeitura(uint16_t porta, int segundos) {
    const auto a = MarcaDeLeitura(porta);
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    const auto b = MarcaDeLeitura(porta);
    if (!a || !b || b->quando <= a->quando)
        return 0;
    return static_cast<double>(b->numero - a->numero) /
           std::chrono::duration<double>(b->quando - a->quando).count();
}

// Um processo filho com a prioridade dada (a que o sistema deixar), a saída
// padrão para 'saida' (ou /dev/null); morto no fim.
class TProcessoMedido {
public:
    TProcessoMedido(std::vector<std::string> args, int prioridade, int saida = -1) {
        fPid = fork();
        if (fPid == 0) {
            ::setpriority(PRIO_PROCESS, 0, prioridade);
            const int nulo = open("/dev/null", O_RDWR);
            dup2(saida >= 0 ? saida : nulo, STDOUT_FILENO);
            dup2(nulo, STDERR_FILENO);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~TProcessoMedido() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    TProcessoMedido(const TProcessoMedido&) = delete;
    TProcessoMedido& operator=(const TProcessoMedido&) = delete;

private:
    pid_t fPid = -1;
};

// Um zelq-sim Toledo (com prioridade acima da normal, quando o sistema deixa: uma
// balança é um aparelho) e o dispositivo que ele anunciou.
std::string SimuladorNoPty(std::unique_ptr<TProcessoMedido>& sim, int prioridade) {
    int canal[2];
    if (pipe(canal) != 0)
        return "";
    sim = std::make_unique<TProcessoMedido>(
        std::vector<std::string>{ZELQ_SIM, "--modelo", "toledo", "--peso", "1.25"}, prioridade,
        canal[1]);
    close(canal[1]);
    std::string linha;
    pollfd p{canal[0], POLLIN, 0};
    char buf[256];
    while (linha.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0) {
        const ssize_t n = read(canal[0], buf, sizeof buf);
        if (n <= 0)
            break;
        linha.append(buf, static_cast<size_t>(n));
    }
    close(canal[0]);
    const std::string marca = "PORTA=\\\\.\\";
    return linha.rfind(marca, 0) == 0
               ? "/dev/" + linha.substr(marca.size(), linha.find('\n') - marca.size())
               : "";
}

// A leitura nunca espera uma página: as leituras por segundo sem carga, com o wrk
// (-t2 -c50, /peso sem parar) no nice 0 e no nice 19, e, para separar o que é do
// servidor do que é da máquina, com o mesmo wrk num outro zelq-servidor (outro
// processo: nada dele é dividido com o medido). Meta: 95 % do ritmo sem carga.
void BM_LeituraComWrk(benchmark::State& estado) {
    if (std::system("command -v wrk >/dev/null 2>&1") != 0) {
        estado.SkipWithError("falta o wrk (make bench o instala)");
        return;
    }
    std::unique_ptr<TProcessoMedido> sim, simDoOutro;
    const std::string dispositivo = SimuladorNoPty(sim, -5);
    const std::string doOutro = SimuladorNoPty(simDoOutro, -5);
    TServidorMedido servidor({}, {"--porta", dispositivo});
    TServidorMedido outro({}, {"--porta", doOutro});
    if (dispositivo.empty() || doOutro.empty() || !servidor.Pronto() || !outro.Pronto()) {
        estado.SkipWithError("o simulador ou o servidor não começou");
        return;
    }
    const int segundos = std::min(Segundos(), 10);
    const auto comWrk = [&](uint16_t alvo, int prioridade) {
        TProcessoMedido wrk({"wrk", "-t2", "-c50", "-d" + std::to_string(segundos + 3) + "s",
                             "http://127.0.0.1:" + std::to_string(alvo) + "/peso"},
                            prioridade);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return RitmoDaLeitura(servidor.Porta, segundos);
    };
    for (auto _ : estado) {
        const double parado = RitmoDaLeitura(servidor.Porta, segundos);
        const double nice0 = comWrk(servidor.Porta, 0);
        const double nice19 = comWrk(servidor.Porta, 19);
        const double noOutro = comWrk(outro.Porta, 19);
        estado.SetIterationTime(4.0 * segundos);
        const auto pct = [&](double v) { return parado > 0 ? 100.0 * v / parado : 0; };
        estado.counters["leituras_s_parado"] = parado;
        estado.counters["leituras_s_wrk_nice0"] = nice0;
        estado.counters["leituras_s_wrk_nice19"] = nice19;
        estado.counters["leituras_s_wrk_no_outro"] = noOutro;
        estado.counters["wrk_nice0_pct"] = pct(nice0);
        estado.counters["wrk_nice19_pct"] = pct(nice19);
        estado.counters["wrk_no_outro_pct"] = pct(noOutro);
    }
}
BENCHMARK(BM_LeituraComWrk)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A memória vem em três pontos: parado, com os clientes já ligados e no fim; a
// estável é a do meio igual à do fim.
void Relatar(benchmark::State& estado, std::vector<double>& latenciasMs, double segundos,
             int64_t erros, int64_t rssParado, int64_t rssInicio, int64_t rssFim,
             const char* porSegundo) {
    estado.SetIterationTime(segundos);
    estado.counters[porSegundo] = static_cast<double>(latenciasMs.size()) / segundos;
    estado.counters["p50_ms"] = Percentil(latenciasMs, 0.50);
    estado.counters["p99_ms"] = Percentil(latenciasMs, 0.99);
    estado.counters["erros"] = static_cast<double>(erros);
    estado.counters["rss_parado_kB"] = static_cast<double>(rssParado);
    estado.counters["rss_inicio_kB"] = static_cast<double>(rssInicio);
    estado.counters["rss_fim_kB"] = static_cast<double>(rssFim);
}

// 50 clientes, uma thread cada, rodando o laço dado por Segundos(): cada um junta
// as próprias latências (ms) e conta os erros; no fim, tudo vai para o relatório.
template <class Laco>
void MedirClientes(benchmark::State& estado, TServidorMedido& servidor, const char* porSegundo,
                   Laco laco) {
    for (auto _ : estado) {
        const int64_t rssParado = servidor.RssKb();
        // A leitura da balança sem carga e com os 50 clientes: ela nunca pode morrer
        // de fome (meta: com carga, ao menos 80 % da de sem carga).
        const auto parado0 = Relogio::now();
        const int64_t leiturasParado0 = servidor.Leituras();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double leiturasParado =
            static_cast<double>(servidor.Leituras() - leiturasParado0) /
            std::chrono::duration<double>(Relogio::now() - parado0).count();
        int64_t leiturasCarga0 = 0;
        double leiturasCarga = 0;
        int64_t rssInicio = 0;
        std::atomic<bool> parar{false};
        std::atomic<int64_t> erros{0};
        std::vector<std::vector<double>> porCliente(50);
        const auto inicio = Relogio::now();
        {
            std::vector<std::jthread> clientes;
            for (auto& latencias : porCliente)
                clientes.emplace_back([&] {
                    // Os clientes são a carga; a balança falsa, que divide o processo
                    // com eles, faz o papel de um aparelho e não espera a vez deles.
                    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
                    laco(latencias, erros, parar);
                });
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rssInicio = servidor.RssKb();
            leiturasCarga0 = servidor.Leituras();
            const auto carga0 = Relogio::now();
            std::this_thread::sleep_for(std::chrono::seconds(Segundos() - 1));
            leiturasCarga = static_cast<double>(servidor.Leituras() - leiturasCarga0) /
                            std::chrono::duration<double>(Relogio::now() - carga0).count();
            parar = true;
        }
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        std::vector<double> todas;
        for (const auto& l : porCliente)
            todas.insert(todas.end(), l.begin(), l.end());
        Relatar(estado, todas, segundos, erros, rssParado, rssInicio, servidor.RssKb(), porSegundo);
        estado.counters["leituras_s_parado"] = leiturasParado;
        estado.counters["leituras_s_carga"] = leiturasCarga;
        estado.counters["leituras_carga_pct"] =
            leiturasParado > 0 ? 100.0 * leiturasCarga / leiturasParado : 0;
    }
}

void BM_Peso50ClientesKeepAlive(benchmark::State& estado) {
    TServidorMedido servidor;
    if (!servidor.Pronto()) {
        estado.SkipWithError("o servidor não começou");
        return;
    }
    MedirClientes(
        estado, servidor, "pedidos_s",
        [&](std::vector<double>& latencias, std::atomic<int64_t>& erros,
            const std::atomic<bool>& parar) {
            auto c = std::make_unique<TConexaoHttp>(servidor.Porta);
            while (!parar) {
                const auto t0 = Relogio::now();
                c->Pedir("GET", "/peso");
                if (c->Receber(5000).codigo != 200) {
                    ++erros;
                    c = std::make_unique<TConexaoHttp>(servidor.Porta);
                    continue;
                }
                latencias.push_back(
                    std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
            }
        });
}
BENCHMARK(BM_Peso50ClientesKeepAlive)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// "2026-12-16T07:10:00.123Z" em milissegundos desde a época.
int64_t MsDaData(const std::string& t) {
    std::tm tm{};
    tm.tm_year = StrToInt(t.substr(0, 4)) - 1900;
    tm.tm_mon = StrToInt(t.substr(5, 2)) - 1;
    tm.tm_mday = StrToInt(t.substr(8, 2));
    tm.tm_hour = StrToInt(t.substr(11, 2));
    tm.tm_min = StrToInt(t.substr(14, 2));
    tm.tm_sec = StrToInt(t.substr(17, 2));
    return static_cast<int64_t>(timegm(&tm)) * 1000 + StrToInt(t.substr(20, 3));
}

// Latência de entrega: da hora da leitura (lido_em) até o evento chegar aqui.
void BM_Eventos200Clientes(benchmark::State& estado) {
    TServidorMedido servidor;
    if (!servidor.Pronto()) {
        estado.SkipWithError("o servidor não começou");
        return;
    }
    for (auto _ : estado) {
        const int64_t rssParado = servidor.RssKb();
        std::vector<std::unique_ptr<TConexaoHttp>> clientes;
        std::vector<size_t> lido(200, 0);
        for (int i = 0; i < 200; ++i) {
            clientes.push_back(std::make_unique<TConexaoHttp>(servidor.Porta));
            clientes.back()->Pedir("GET", "/eventos");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int64_t rssInicio = servidor.RssKb();
        std::vector<double> latencias;
        int64_t erros = 0;
        const std::string marca = "\"lido_em\":\"";
        const auto inicio = Relogio::now();
        const auto fim = inicio + std::chrono::seconds(Segundos());
        // Só contam as leituras feitas depois de todos conectados: as de antes
        // esperaram no soquete enquanto os outros clientes ainda se conectavam.
        const int64_t desdeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
        while (Relogio::now() < fim) {
            std::vector<pollfd> fds;
            for (const auto& c : clientes)
                fds.push_back({c->Descritor(), POLLIN, 0});
            if (poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            const int64_t agoraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count();
            for (size_t i = 0; i < clientes.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                clientes[i]->LerMais(0);
                const std::string& t = clientes[i]->Recebido();
                for (size_t p = t.find(marca, lido[i]);
                     p != std::string::npos && p + marca.size() + 24 <= t.size();
                     p = t.find(marca, lido[i])) {
                    lido[i] = p + marca.size() + 24;
                    const int64_t lidoMs = MsDaData(t.substr(p + marca.size(), 24));
                    if (lidoMs >= desdeMs)
                        latencias.push_back(static_cast<double>(agoraMs - lidoMs));
                }
            }
        }
        for (const auto& c : clientes)
            erros += c->FechadaPeloServidor(0) ? 1 : 0;
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        Relatar(estado, latencias, segundos, erros, rssParado, rssInicio, servidor.RssKb(),
                "eventos_s");
    }
}
BENCHMARK(BM_Eventos200Clientes)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// 50 caixas vendendo: cada um pede o próximo item (depois=N) assim que recebe o
// anterior. A balança alterna dois itens com o prato vazio entre eles. A latência
// vai da leitura estável (lido_em) até a resposta chegar ao caixa.
void BM_Venda50Caixas(benchmark::State& estado) {
    const std::string item1 = "\x02"
                              "01250\x03",
                      item2 = "\x02"
                              "00750\x03",
                      vazio = "\x02"
                              "00000\x03";
    TServidorMedido servidor({item1, item1, vazio, vazio, item2, item2, vazio, vazio});
    if (!servidor.Pronto()) {
        estado.SkipWithError("o servidor não começou");
        return;
    }
    MedirClientes(
        estado, servidor, "itens_s",
        [&](std::vector<double>& latencias, std::atomic<int64_t>& erros,
            const std::atomic<bool>& parar) {
            auto c = std::make_unique<TConexaoHttp>(servidor.Porta);
            std::string vendido = "0";
            while (!parar) {
                c->Pedir("GET", "/peso?estavel=1&espera=5000&depois=" + vendido);
                const TRespostaHttp r = c->Receber(10000);
                const int64_t chegouMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count();
                const size_t lido = r.corpo.find("\"lido_em\":\"");
                const size_t numero = r.corpo.find("\"leitura\":");
                if (r.codigo != 200 || lido == std::string::npos || numero == std::string::npos) {
                    ++erros;
                    c = std::make_unique<TConexaoHttp>(servidor.Porta);
                    continue;
                }
                latencias.push_back(
                    static_cast<double>(chegouMs - MsDaData(r.corpo.substr(lido + 11, 24))));
                vendido = r.corpo.substr(numero + 10, r.corpo.find('}', numero) - numero - 10);
            }
        });
}
BENCHMARK(BM_Venda50Caixas)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Uma Toledo a 9600 8N1 no tempo da linha: o ENQ leva um tempo de byte até ela,
// e cada byte da resposta outro. Oscila até o prato assentar; aí manda o peso.
class TToledoNoTempoDaLinha {
public:
    explicit TToledoNoTempoDaLinha(TPty& pty) : fPty(pty), fLaco([this] { Laco(); }) {}
    ~TToledoNoTempoDaLinha() {
        fParar = true;
        fLaco.join();
    }
    TToledoNoTempoDaLinha(const TToledoNoTempoDaLinha&) = delete;
    TToledoNoTempoDaLinha& operator=(const TToledoNoTempoDaLinha&) = delete;

    void Assentar(bool assentado) { fAssentado = assentado; }

private:
    static constexpr auto TempoDeByte = std::chrono::microseconds(1042);
    void Laco() {
        while (!fParar) {
            pollfd p{fPty.Mestre(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buf[64];
            const ssize_t n = read(fPty.Mestre(), buf, sizeof buf);
            if (n <= 0 ||
                std::string(buf, static_cast<size_t>(n)).find('\x05') == std::string::npos)
                continue;
            const std::string quadro = fAssentado ? "\x02"
                                                    "01250\x03"
                                                  : "\x02IIIII\x03";
            auto quando = Relogio::now() + TempoDeByte;
            for (const char b : quadro) {
                quando += TempoDeByte;
                std::this_thread::sleep_until(quando);
                fPty.Escrever(std::string(1, b));
            }
        }
    }

    TPty& fPty;
    std::atomic<bool> fAssentado{false};
    std::atomic<bool> fParar{false};
    std::thread fLaco;
};

// Do prato assentar até /peso?estavel=1 responder, com a pausa fixa (0) e com a
// adaptativa (1): a cada vez o prato oscila, o servidor vê, o prato assenta e o
// pedido sai no mesmo instante.
void BM_PesoEstavelDepoisDeAssentar(benchmark::State& estado) {
    const bool adaptativa = estado.range(0) == 1;
    TServidorMedido servidor({}, adaptativa ? std::vector<std::string>{}
                                            : std::vector<std::string>{"--pausa-fixa"});
    TToledoNoTempoDaLinha balanca(servidor.Pty());
    if (!servidor.Pronto()) {
        estado.SkipWithError("o servidor não começou");
        return;
    }
    std::vector<double> tempos;
    for (auto _ : estado) {
        balanca.Assentar(false);
        while (PedirHttp(servidor.Porta, "GET", "/peso").corpo.find("\"peso\":-1,") ==
               std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto inicio = Relogio::now();
        balanca.Assentar(true);
        const TRespostaHttp r = PedirHttp(servidor.Porta, "GET", "/peso?estavel=1&espera=5000");
        const std::chrono::duration<double> gasto = Relogio::now() - inicio;
        if (r.codigo != 200 || r.corpo.find("\"peso\":1.25,") == std::string::npos)
            estado.SkipWithError("o peso estável não veio");
        estado.SetIterationTime(gasto.count());
        tempos.push_back(gasto.count() * 1000.0);
    }
    estado.counters["p50_ms"] = Percentil(tempos, 0.50);
    estado.counters["max_ms"] = Percentil(tempos, 1.0);
}
BENCHMARK(BM_PesoEstavelDepoisDeAssentar)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->ArgName("adaptativa")
    ->Arg(0)
    ->Arg(1);

// Um mosquitto só do benchmark, num processo próprio, numa porta livre.
// O que o assinante do benchmark junta: a latência de cada leitura, da hora dela
// (lido_em) à chegada.
struct TAssinanteMedido {
    std::mutex trava;
    std::vector<double> latenciasMs;
    int64_t desdeMs = 0;
};

void AoReceber(mosquitto*, void* dados, const mosquitto_message* m) {
    const int64_t agoraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    auto* a = static_cast<TAssinanteMedido*>(dados);
    const std::string corpo(static_cast<const char*>(m->payload),
                            static_cast<size_t>(m->payloadlen));
    const size_t p = corpo.find("\"lido_em\":\"");
    if (p == std::string::npos)
        return;
    const int64_t lidoMs = MsDaData(corpo.substr(p + 11, 24));
    std::lock_guard trava(a->trava);
    if (lidoMs >= a->desdeMs)
        a->latenciasMs.push_back(static_cast<double>(agoraMs - lidoMs));
}

// A balança muda de peso a cada leitura (20 por segundo): cada mudança vira uma
// mensagem retida no broker. Mede as mensagens por segundo, a latência da leitura
// ao assinante (ms; lido_em tem milissegundos) e a memória a mais do publicador
// (o mesmo servidor sem [MQTT], medido antes no mesmo ponto).
void BM_MqttCadaMudanca(benchmark::State& estado) {
    TMosquittoMedido broker;
    const auto rssDepoisDe = [](TServidorMedido& s) {
        std::this_thread::sleep_for(std::chrono::seconds(std::max(3, Segundos() / 3)));
        return s.RssKb();
    };
    int64_t rssSem = 0;
    {
        TServidorMedido sem;
        if (!sem.Pronto()) {
            estado.SkipWithError("o servidor não começou");
            return;
        }
        rssSem = rssDepoisDe(sem);
    }
    mosquitto_lib_init();
    TAssinanteMedido medidas;
    mosquitto* assinante = mosquitto_new(nullptr, true, &medidas);
    mosquitto_message_callback_set(assinante, AoReceber);
    if (mosquitto_connect(assinante, "127.0.0.1", broker.Porta, 30) != MOSQ_ERR_SUCCESS) {
        estado.SkipWithError("o assinante não conectou ao mosquitto");
        mosquitto_destroy(assinante);
        return;
    }
    mosquitto_subscribe(assinante, nullptr, "zelq/bench/cx/leitura", 1);
    mosquitto_loop_start(assinante);
    TServidorMedido servidor({"\x02"
                              "01250\x03",
                              "\x02"
                              "01300\x03"},
                             {},
                             "[MQTT]\nSERVIDOR=mqtt://127.0.0.1:" + IntToStr(broker.Porta) +
                                 "\nLOJA=bench\nCAIXA=cx\n");
    if (!servidor.Pronto()) {
        estado.SkipWithError("o servidor com MQTT não começou");
        return;
    }
    const int64_t rssCom = rssDepoisDe(servidor);
    for (auto _ : estado) {
        {
            std::lock_guard trava(medidas.trava);
            medidas.latenciasMs.clear();
            medidas.desdeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        }
        const int64_t leituras0 = servidor.Leituras();
        const auto inicio = Relogio::now();
        std::this_thread::sleep_for(std::chrono::seconds(Segundos()));
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        const int64_t leituras = servidor.Leituras() - leituras0;
        std::lock_guard trava(medidas.trava);
        estado.SetIterationTime(segundos);
        estado.counters["mensagens_s"] = static_cast<double>(medidas.latenciasMs.size()) / segundos;
        estado.counters["leituras_s"] = static_cast<double>(leituras) / segundos;
        estado.counters["p50_ms"] = Percentil(medidas.latenciasMs, 0.50);
        estado.counters["p99_ms"] = Percentil(medidas.latenciasMs, 0.99);
        estado.counters["rss_sem_mqtt_kB"] = static_cast<double>(rssSem);
        estado.counters["rss_com_mqtt_kB"] = static_cast<double>(rssCom);
        estado.counters["rss_a_mais_kB"] = static_cast<double>(rssCom - rssSem);
    }
    mosquitto_loop_stop(assinante, true);
    mosquitto_destroy(assinante);
}
BENCHMARK(BM_MqttCadaMudanca)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
