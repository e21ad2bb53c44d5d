// O zelq-loja numa loja grande: 500 caixas publicando um peso que muda duas vezes
// por segundo (1 000 mensagens/s) num mosquitto local, e uma página conectada ao
// /eventos. Mede do publish ao evento na página (p50, p99; meta p99 até 250 ms), a
// memória (meta 40 MB) e a CPU (meta 15 % de um núcleo) do zelq-loja, o tamanho da
// página e o tempo do Chromium até desenhar os 500 cartões (meta 1 s). E a loja em
// memória com a história cheia (10 minutos de pontos, 50 mudanças e os itens de uma
// hora por caixa), que a medida ao vivo, de segundos, não alcança.
// Rodar com: make bench (ZELQ_BENCH_SEGUNDOS muda os 30 s da medida ao vivo).
#include "loja/Loja.h"
#include "bench/Medidas.h"
#include "platform/Conversao.h"
#include "platform/LerJson.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Chromium.h"
#include "tests/support/ClienteHttp.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <mosquitto.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zelq;
using namespace zelq::bench;
using namespace zelq::teste;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int Caixas = 500;
constexpr int Conexoes = 10; // os publicadores dividem os caixas entre elas

std::string Nome(int i) {
    std::string n = IntToStr(i);
    return "cx-" + std::string(3 - n.size(), '0') + n;
}

// O zelq-loja num processo próprio, servindo numa porta perto da do mosquitto.
class TLojaMedida {
public:
    explicit TLojaMedida(uint16_t broker) {
        Porta = static_cast<uint16_t>(broker + 1);
        const std::string mqtt = "mqtt://127.0.0.1:" + IntToStr(broker);
        const std::string escutar = "127.0.0.1:" + IntToStr(Porta);
        // Um ZELQ.INI que não existe: só as opções valem.
        const std::string ini = fPasta.Caminho() + "/ZELQ.INI";
        std::fflush(nullptr);
        fPid = fork();
        if (fPid == 0) {
            const int nulo = open("/dev/null", O_WRONLY);
            dup2(nulo, STDERR_FILENO);
            execl(ZELQ_LOJA, "zelq-loja", "--mqtt", mqtt.c_str(), "--loja", "bench", "--ini",
                  ini.c_str(), "--escutar", escutar.c_str(), nullptr);
            _exit(127);
        }
        for (int i = 0; i < 100 && !Pronta(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool Pronta() const { return PedirHttp(Porta, "GET", "/api/caixas").codigo == 200; }
    ~TLojaMedida() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    TLojaMedida(const TLojaMedida&) = delete;
    TLojaMedida& operator=(const TLojaMedida&) = delete;
    pid_t Pid() const { return fPid; }
    uint16_t Porta = 0;

private:
    TPastaTemporaria fPasta;
    pid_t fPid = -1;
};

// Os 500 caixas: a mensagem k vai ao caixa k % 500 com o peso 1 kg + (k / 500) g,
// então o peso que chega na página diz qual mensagem foi e quando saiu.
class TCaixasPublicando {
public:
    explicit TCaixasPublicando(uint16_t porta) : fSaiu(200000) {
        mosquitto_lib_init();
        for (int i = 0; i < Conexoes; ++i) {
            mosquitto* m = mosquitto_new(nullptr, true, nullptr);
            if (mosquitto_connect(m, "127.0.0.1", porta, 30) == MOSQ_ERR_SUCCESS)
                mosquitto_loop_start(m);
            fClientes.push_back(m);
        }
    }
    ~TCaixasPublicando() {
        Parar();
        for (mosquitto* m : fClientes) {
            mosquitto_disconnect(m);
            mosquitto_loop_stop(m, true);
            mosquitto_destroy(m);
        }
    }
    void Publicar(int64_t k) {
        const int caixa = static_cast<int>(k % Caixas);
        const int64_t gramas = 1000 + k / Caixas;
        const std::string topico = "zelq/bench/" + Nome(caixa) + "/leitura";
        const std::string corpo = "{\"peso\":" + IntToStr(gramas / 1000) + "." +
                                  std::string(3 - IntToStr(gramas % 1000).size(), '0') +
                                  IntToStr(gramas % 1000) +
                                  ",\"estado\":\"sbEstavel\",\"status\":\"Peso Estável.\","
                                  "\"modelo\":\"Toledo\",\"leitura\":" +
                                  IntToStr(k) + "}";
        if (static_cast<size_t>(k) < fSaiu.size())
            fSaiu[static_cast<size_t>(k)] = Relogio::now().time_since_epoch().count();
        mosquitto_publish(fClientes[static_cast<size_t>(caixa % Conexoes)], nullptr, topico.c_str(),
                          static_cast<int>(corpo.size()), corpo.data(), 1, true);
    }
    // Uma rodada de todos os caixas (o estado inicial), depois 1 000 por segundo.
    void Comecar() {
        for (int i = 0; i < Caixas; ++i)
            Publicar(i);
        fThread = std::thread([this] {
            const auto inicio = Relogio::now();
            for (int64_t k = Caixas; !fParar; ++k) {
                std::this_thread::sleep_until(inicio + std::chrono::milliseconds(k - Caixas));
                Publicar(k);
            }
        });
    }
    void Parar() {
        fParar = true;
        if (fThread.joinable())
            fThread.join();
    }
    // Quando a mensagem que levou este peso a este caixa saiu (0: não se sabe).
    int64_t Saida(int caixa, int64_t gramas) const {
        const int64_t k = (gramas - 1000) * Caixas + caixa;
        return k >= 0 && static_cast<size_t>(k) < fSaiu.size()
                   ? fSaiu[static_cast<size_t>(k)].load()
                   : 0;
    }

private:
    std::vector<mosquitto*> fClientes;
    std::vector<std::atomic<int64_t>> fSaiu;
    std::atomic<bool> fParar{false};
    std::thread fThread;
};

// Uma página conectada ao /eventos, do lado do bench: cada caixa que chega num
// evento (menos o primeiro, com todos) dá uma latência.
class TPaginaConectada {
public:
    TPaginaConectada(uint16_t porta, const TCaixasPublicando& caixas)
        : fConexao(porta), fCaixas(caixas) {
        fConexao.Pedir("GET", "/eventos");
        fThread = std::thread([this] { Ler(); });
    }
    ~TPaginaConectada() {
        fParar = true;
        fThread.join();
    }
    std::vector<double> Latencias() {
        std::lock_guard trava(fTrava);
        return fLatenciasMs;
    }
    void Zerar() {
        std::lock_guard trava(fTrava);
        fLatenciasMs.clear();
    }
    size_t PrimeiroEvento() const { return fPrimeiro; }

private:
    // O corpo vem em pedaços (chunked): o texto do fluxo é o que está dentro deles.
    void Desembrulhar(size_t& pos, std::string& corpo) {
        const std::string& tudo = fConexao.Recebido();
        if (pos == 0) {
            const size_t cabecalho = tudo.find("\r\n\r\n");
            if (cabecalho == std::string::npos)
                return;
            pos = cabecalho + 4;
        }
        for (;;) {
            const size_t linha = tudo.find("\r\n", pos);
            if (linha == std::string::npos)
                return;
            const std::string hex = tudo.substr(pos, linha - pos);
            int32_t tamanho = 0;
            if (!TryStrToInt("0x" + hex, tamanho) ||
                linha + 2 + static_cast<size_t>(tamanho) + 2 > tudo.size())
                return;
            corpo.append(tudo, linha + 2, static_cast<size_t>(tamanho));
            pos = linha + 2 + static_cast<size_t>(tamanho) + 2;
        }
    }

    void Ler() {
        size_t pos = 0, lido = 0;
        std::string corpo;
        while (!fParar) {
            fConexao.LerMais(100);
            Desembrulhar(pos, corpo);
            for (size_t fim; (fim = corpo.find("\n\n", lido)) != std::string::npos;
                 lido = fim + 2) {
                const size_t dados = corpo.find("data: ", lido);
                if (dados == std::string::npos || dados > fim)
                    continue;
                const int64_t agora = Relogio::now().time_since_epoch().count();
                const auto evento =
                    LerJson(std::string_view(corpo).substr(dados + 6, fim - dados - 6));
                if (!evento)
                    continue;
                if (evento->LogicoEm("tudo").value_or(false)) {
                    if (fPrimeiro == 0)
                        fPrimeiro = fim - dados;
                    continue;
                }
                std::lock_guard trava(fTrava);
                for (const TValorJson& c : evento->Campo("caixas")->Itens()) {
                    int32_t caixa = 0;
                    const auto kg = c.NumeroEm("kg");
                    if (!kg || !TryStrToInt(c.TextoEm("caixa").substr(3), caixa))
                        continue;
                    const int64_t saiu = fCaixas.Saida(caixa, std::llround(*kg * 1000));
                    if (saiu > 0)
                        fLatenciasMs.push_back(static_cast<double>(agora - saiu) / 1e6);
                }
            }
        }
    }

    TConexaoHttp fConexao;
    const TCaixasPublicando& fCaixas;
    std::atomic<bool> fParar{false};
    std::mutex fTrava;
    std::vector<double> fLatenciasMs;
    std::atomic<size_t> fPrimeiro{0};
    std::thread fThread;
};

void BM_Loja500Caixas(benchmark::State& estado) {
    TMosquittoMedido broker;
    TLojaMedida loja(broker.Porta);
    if (!loja.Pronta()) {
        estado.SkipWithError("o zelq-loja não começou");
        return;
    }
    TCaixasPublicando caixas(broker.Porta);
    caixas.Comecar();
    for (int i = 0; i < 200; ++i) {
        if (PedirHttp(loja.Porta, "GET", "/api/caixas").corpo.find(Nome(Caixas - 1)) !=
            std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    TPaginaConectada pagina(loja.Porta, caixas);
    for (auto _ : estado) {
        std::this_thread::sleep_for(std::chrono::seconds(2)); // a página já recebeu o primeiro
        pagina.Zerar();
        const int64_t cpu0 = CpuMs(loja.Pid());
        const auto inicio = Relogio::now();
        std::this_thread::sleep_for(std::chrono::seconds(Segundos()));
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        const int64_t cpu = CpuMs(loja.Pid()) - cpu0;
        std::vector<double> latencias = pagina.Latencias();
        estado.SetIterationTime(segundos);
        estado.counters["eventos_caixa_s"] = static_cast<double>(latencias.size()) / segundos;
        estado.counters["p50_ms"] = Percentil(latencias, 0.50);
        estado.counters["p99_ms"] = Percentil(latencias, 0.99);
        estado.counters["rss_kB"] = static_cast<double>(RssKb(loja.Pid()));
        estado.counters["cpu_pct"] = static_cast<double>(cpu) / 10.0 / segundos;

        // A página: os arquivos e o primeiro evento (todos os caixas, com os pontos).
        size_t bytes = 0;
        for (const char* caminho : {"/", "/loja.css", "/loja.js", "/icone.svg"})
            bytes += PedirHttp(loja.Porta, "GET", caminho).corpo.size();
        estado.counters["pagina_bytes"] = static_cast<double>(bytes);
        estado.counters["primeiro_evento_bytes"] = static_cast<double>(pagina.PrimeiroEvento());

        // O Chromium abre a página com a loja publicando: até os 500 cartões desenhados.
        TChromium chromium(1400, 1000);
        double desenho = -1;
        if (chromium.Pronto() && chromium.Abrir("http://127.0.0.1:" + IntToStr(loja.Porta) + "/") &&
            chromium.EsperarVerdade("document.body.dataset.pronta === '1' && "
                                    "document.querySelectorAll('#caixas .caixa').length === 500",
                                    20000))
            if (const auto v =
                    chromium.Avaliar("performance.getEntriesByName('zelq-desenhada')[0].startTime"))
                desenho = v->toDouble();
        estado.counters["chromium_500_ms"] = desenho;
    }
    caixas.Parar();
}
BENCHMARK(BM_Loja500Caixas)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// A loja em memória com a história cheia: 500 caixas, um ponto por segundo por 10
// minutos, 50 mudanças e um item a cada 4 s na última hora de cada um. Mede a
// memória a mais (kB) e o tempo de cada mensagem.
void BM_LojaHistoriaCheia(benchmark::State& estado) {
    for (auto _ : estado) {
        const int64_t antes = RssKb(getpid());
        const auto inicio = Relogio::now();
        TLoja loja("bench", "zelq/bench/");
        const TInstante t0 = std::chrono::system_clock::now() - std::chrono::hours(1);
        int64_t mensagens = 0;
        for (int s = 0; s < 3600; ++s) {
            const TInstante agora = t0 + std::chrono::seconds(s);
            for (int c = 0; c < Caixas; ++c) {
                const std::string caixa = "zelq/bench/" + Nome(c) + "/";
                // Os 10 minutos do fim com um peso por segundo (e, no começo deles,
                // 50 idas e voltas da falha); antes, um item a cada 4 s.
                if (s >= 3000) {
                    const bool falha = s < 3050 && s % 2 == 0;
                    loja.Receber(caixa + "leitura",
                                 falha ? "{\"peso\":-9,\"estado\":\"sbFalha\"}"
                                       : "{\"peso\":" + IntToStr(1 + s % 7) +
                                             ".25,\"estado\":\"sbEstavel\"}",
                                 false, agora);
                    ++mensagens;
                }
                if (s % 4 == c % 4) {
                    loja.Receber(caixa + "item", "{\"peso\":0.5,\"leitura\":1}", false, agora);
                    ++mensagens;
                }
            }
            if (s % 60 == 0)
                loja.Vigiar(agora);
        }
        const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
        estado.SetIterationTime(segundos);
        estado.counters["rss_a_mais_kB"] = static_cast<double>(RssKb(getpid()) - antes);
        estado.counters["us_por_mensagem"] = segundos * 1e6 / static_cast<double>(mensagens);
        estado.counters["caixas_json_bytes"] =
            static_cast<double>(loja.CaixasEmJson(t0 + std::chrono::hours(1)).size());
        benchmark::DoNotOptimize(loja.Quantos());
    }
}
BENCHMARK(BM_LojaHistoriaCheia)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
