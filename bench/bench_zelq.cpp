// Desempenho do ZELQ: partida da janela, porta serial num pty, leitura completa,
// as duas pausas no tempo da linha e decodificação da Toledo. Rodar com: make bench
#include "app/qt/uTemporizadorQt.h"
#include "device/ZelqDevice.h"
#include "platform/CapturaDeTrafego.h"
#include "platform/Conversao.h"
#include "platform/posix/SerialPort.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"
#include "tests/support/Pty.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace zelq;
using zelq::teste::TBalancaFalsa;
using zelq::teste::TPty;

namespace {

// Processo novo até a primeira pintura (offscreen); o pico de memória vem do wait4.
void BM_PartidaAtePrimeiraPintura(benchmark::State& estado) {
    long picoKb = 0;
    for (auto _ : estado) {
        const pid_t filho = fork();
        if (filho == 0) {
            execl(ZELQ_PARTIDA, ZELQ_PARTIDA, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage uso{};
        wait4(filho, &status, 0, &uso);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            estado.SkipWithError("a partida falhou");
        picoKb = std::max(picoKb, uso.ru_maxrss);
    }
    estado.counters["pico_MB"] = static_cast<double>(picoKb) / 1024.0;
}
BENCHMARK(BM_PartidaAtePrimeiraPintura)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RecvPacketComBytesEsperando(benchmark::State& estado) {
    TPty pty;
    TSerialPort porta;
    porta.SetRaiseExcept(true);
    porta.Connect(pty.Nome());
    const std::string quadro = "\x02"
                               "01250\x03";
    for (auto _ : estado) {
        estado.PauseTiming();
        pty.Escrever(quadro);
        while (porta.WaitingDataEx() < static_cast<int>(quadro.size()))
            ;
        estado.ResumeTiming();
        benchmark::DoNotOptimize(porta.RecvPacket(1000));
    }
}
BENCHMARK(BM_RecvPacketComBytesEsperando)->Unit(benchmark::kMicrosecond);

void BM_SendStringDeUmByte(benchmark::State& estado) {
    TPty pty;
    TSerialPort porta;
    porta.SetRaiseExcept(true);
    porta.Connect(pty.Nome());
    int enviados = 0;
    for (auto _ : estado) {
        porta.SendString("\x05");
        if (++enviados % 1024 == 0) {
            estado.PauseTiming();
            pty.LerAteSilencio(1); // esvazia a fila do pty
            estado.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SendStringDeUmByte)->Unit(benchmark::kMicrosecond);

// Uma leitura completa contra uma balança que responde na hora: o protocolo
// manda esperar 200 ms; o que passa disso é custo nosso. O argumento: 0 sem
// ninguém ouvindo o tráfego, 1 com o anel do servidor, 2 com o arquivo do
// zelq-ler --trafego (em /dev/null).
void BM_LePesoToledo(benchmark::State& estado) {
    TPty pty;
    TBalancaFalsa balanca(pty, {"\x02"
                                "01250\x03"});
    TAnelDeTrafego anel(1000);
    TArquivoTexto nulo("/dev/null", false);
    TGravadorDeTrafego gravador(nulo, {});
    TZelqBAL bal(nullptr);
    bal.SetModelo(TZelqBALModelo::balToledo);
    bal.SetPorta(pty.Nome());
    if (estado.range(0) == 1)
        bal.Device()->Serial().DefinirOuvinte(&anel);
    if (estado.range(0) == 2)
        bal.Device()->Serial().DefinirOuvinte(&gravador);
    bal.Ativar();
    std::vector<double> tempos;
    for (auto _ : estado) {
        const auto inicio = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bal.LePeso(1000));
        const std::chrono::duration<double> gasto = std::chrono::steady_clock::now() - inicio;
        estado.SetIterationTime(gasto.count());
        tempos.push_back(gasto.count() * 1000.0);
    }
    std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
    estado.counters["mediana_ms"] = tempos[tempos.size() / 2];
    estado.counters["excesso_ms"] = tempos[tempos.size() / 2] - 200.0;
    bal.Desativar();
    bal.Device()->Serial().DefinirOuvinte(nullptr);
}
BENCHMARK(BM_LePesoToledo)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2);

// O que a captura acrescenta a uma leitura, sem o ruído da pausa de 200 ms: os
// três pedaços de uma leitura (purga, ENQ, resposta) formatados e guardados. O
// argumento 1 põe ao lado uma thread montando o texto de mil linhas sem parar (um
// GET /trafego atrás do outro): a leitura não pode esperar por ela.
void BM_CapturaDeUmaLeitura(benchmark::State& estado) {
    TAnelDeTrafego anel(1000);
    anel.Comecar({"COM1", "/dev/ttyUSB0", "Toledo", "9600 8N1", {}});
    const std::string enq(1, ENQ), quadro = "\x02"
                                            "01250\x03";
    for (int i = 0; i < 400; ++i)
        anel.Trafego({std::chrono::steady_clock::now(), TSentido::Recepcao, quadro});
    std::atomic<bool> parar{false};
    std::thread leitor;
    if (estado.range(0) == 1)
        leitor = std::thread([&] {
            while (!parar)
                benchmark::DoNotOptimize(anel.Texto());
        });
    for (auto _ : estado) {
        const auto agora = std::chrono::steady_clock::now();
        anel.Trafego({agora, TSentido::Evento, "purga"});
        anel.Trafego({agora, TSentido::Envio, enq});
        anel.Trafego({agora, TSentido::Recepcao, quadro});
    }
    parar = true;
    if (leitor.joinable())
        leitor.join();
    estado.SetItemsProcessed(estado.iterations());
}
BENCHMARK(BM_CapturaDeUmaLeitura)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

// O caminho do LeSerial da Toledo com a resposta já esperando na porta.
void BM_LeSerialToledo(benchmark::State& estado) {
    TPty pty;
    TZelqBAL bal(nullptr);
    bal.SetModelo(TZelqBALModelo::balToledo);
    bal.SetPorta(pty.Nome());
    bal.Ativar();
    const std::string quadro = "\x02"
                               "01250\x03";
    for (auto _ : estado) {
        estado.PauseTiming();
        pty.Escrever(quadro);
        while (bal.Device()->Serial().WaitingDataEx() < static_cast<int>(quadro.size()))
            ;
        estado.ResumeTiming();
        bal.BAL()->LeSerial(500);
        benchmark::DoNotOptimize(bal.UltimoPesoLido());
    }
    estado.SetItemsProcessed(estado.iterations());
}
BENCHMARK(BM_LeSerialToledo)->Unit(benchmark::kMicrosecond);

// O zelq-sim num processo próprio, com a resposta no tempo da linha; a porta vem
// do anúncio PORTA= na saída dele.
class TSimulador {
public:
    explicit TSimulador(std::vector<std::string> args) {
        int canal[2];
        if (pipe(canal) != 0)
            return;
        fPid = fork();
        if (fPid == 0) {
            dup2(canal[1], STDOUT_FILENO);
            const int nulo = ::open("/dev/null", O_WRONLY);
            dup2(nulo, STDERR_FILENO);
            close(canal[0]);
            std::vector<char*> argv{const_cast<char*>(ZELQ_SIM)};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(ZELQ_SIM, argv.data());
            _exit(127);
        }
        close(canal[1]);
        std::string linha;
        char c = 0;
        while (read(canal[0], &c, 1) == 1 && c != '\n')
            linha += c;
        close(canal[0]);
        if (linha.rfind("PORTA=", 0) == 0)
            Porta = linha.substr(6);
    }
    ~TSimulador() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    TSimulador(const TSimulador&) = delete;
    TSimulador& operator=(const TSimulador&) = delete;

    std::string Porta;

private:
    pid_t fPid = -1;
};

// Uma leitura da Toledo (0) ou da Filizola (1) a 2400, 9600 e 19200 bps contra o
// simulador no tempo da linha, com a pausa fixa (0) ou a adaptativa (1). O limite
// físico é o ENQ e os sete bytes da resposta passando pela linha (sem atraso da
// balança). Metas: a adaptativa até 1,1 vez o limite em cada velocidade (o quadro
// inteiro acaba a espera na hora); a fixa a até 0,3 ms dos 200 ms.
void BM_LeituraNoTempoDaLinha(benchmark::State& estado) {
    const bool filizola = estado.range(0) == 1;
    const int bps = static_cast<int>(estado.range(1));
    const bool adaptativa = estado.range(2) == 1;
    TSimulador sim({"--modelo", filizola ? "filizola" : "toledo", "--bps", IntToStr(bps)});
    TZelqBAL bal(nullptr);
    bal.SetModelo(filizola ? TZelqBALModelo::balFilizola : TZelqBALModelo::balToledo);
    bal.SetPorta(sim.Porta);
    bal.Device()->SetBaud(bps);
    bal.SetPausaDoPedido(adaptativa ? TPausaDoPedido::Adaptativa : TPausaDoPedido::Fixa);
    bal.Ativar();
    bal.LePeso(1000);
    std::vector<double> tempos;
    for (auto _ : estado) {
        const auto inicio = std::chrono::steady_clock::now();
        const double peso = bal.LePeso(1000);
        const std::chrono::duration<double> gasto = std::chrono::steady_clock::now() - inicio;
        estado.SetIterationTime(gasto.count());
        tempos.push_back(gasto.count() * 1000.0);
        if (peso != 1.25)
            estado.SkipWithError("a leitura não deu 1,25 kg");
    }
    bal.Desativar();
    std::nth_element(tempos.begin(), tempos.begin() + tempos.size() / 2, tempos.end());
    const double mediana = tempos[tempos.size() / 2];
    const double limite =
        8 * std::chrono::duration<double, std::milli>(bal.Device()->Linha().TempoDeByte()).count();
    estado.counters["mediana_ms"] = mediana;
    estado.counters["leituras_s"] = 1000.0 / mediana;
    estado.counters["limite_ms"] = limite;
    estado.counters["vezes_o_limite"] = mediana / limite;
    if (adaptativa)
        estado.counters["meta_ms"] = 1.1 * limite;
    else
        estado.counters["excesso_ms"] = mediana - 200.0;
}
BENCHMARK(BM_LeituraNoTempoDaLinha)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->ArgNames({"filizola", "bps", "adaptativa"})
    ->ArgsProduct({{0, 1}, {2400, 9600, 19200}, {0, 1}});

// "zelq-ler --detectar" num processo novo contra uma porta: a uma Toledo em
// 9600 8N1 (achada na primeira linha tentada) e a uma porta muda (a varredura
// inteira). Metas: menos de 3 s e menos de 10 s.
void Detectar(benchmark::State& estado, bool muda) {
    TPty pty;
    TBalancaFalsa balanca(pty, muda ? std::vector<std::string>{}
                                    : std::vector<std::string>{"\x02"
                                                               "01250\x03"});
    const std::string porta = pty.Nome();
    for (auto _ : estado) {
        const pid_t filho = fork();
        if (filho == 0) {
            const int nulo = ::open("/dev/null", O_WRONLY);
            ::dup2(nulo, STDOUT_FILENO);
            ::dup2(nulo, STDERR_FILENO);
            execl(ZELQ_LER, ZELQ_LER, "--detectar", "--porta", porta.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(filho, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != (muda ? 1 : 0))
            estado.SkipWithError("a detecção não deu o resultado esperado");
    }
}
void BM_DetectarToledo9600(benchmark::State& estado) {
    Detectar(estado, false);
}
void BM_VarrerPortaMuda(benchmark::State& estado) {
    Detectar(estado, true);
}
BENCHMARK(BM_DetectarToledo9600)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VarrerPortaMuda)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    // Os temporizadores do componente precisam de uma aplicação Qt.
    QCoreApplication aplicacao(argc, argv);
    InstalarArmadorDeTemporizadores(&ArmadorQt());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
