// A janela com a interface "Serial" lendo: quanto um clique espera para ser
// atendido, com a balança muda e com ela respondendo na pausa fixa. Cada clique
// é postado numa hora qualquer do ciclo de leitura; saem a mediana e o p99.
#include "app/qt/uAplicacao.h"
#include "app/qt/uFrmMain.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

namespace {

using Relogio = std::chrono::steady_clock;

// Runs the event loop for at least duracao. WaitForMoreEvents sleeps until something arrives and
// the deadline is checked only between rounds, so the call can end late, when the next event wakes
// it.
void ProcessarPor(std::chrono::milliseconds duracao) {
    const auto fim = Relogio::now() + duracao;
    while (Relogio::now() < fim)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Opens the window on a pty, starts the reading through its own buttons, then posts 100 clicks per
// iteration and times each from posting to the clicked signal. Everything runs on the GUI thread,
// so a wait includes whatever keeps that thread from its event queue. The window is declared after
// the pty and the fake scale, and so is destroyed before them.
void CliqueComABalanca(benchmark::State& estado, std::vector<std::string> respostas) {
    TAmbiente amb(',');
    TPty pty;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=" + pty.Nome() + "\n");
    TBalancaFalsa balanca(pty, std::move(respostas));
    TFMain janela;
    janela.show();
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    ProcessarPor(std::chrono::milliseconds(300));

    Relogio::time_point atendido{};
    QObject::connect(janela.btPeso, &QPushButton::clicked, [&] { atendido = Relogio::now(); });
    // The fixed seed repeats the same sequence of delays on each run, which keeps runs comparable.
    std::mt19937 sorteio(42);
    // The range is wider than the 200 ms fixed pause, so clicks land at different points of a
    // reading.
    std::uniform_int_distribution<int> fase(0, 250);
    std::vector<double> esperas;
    for (auto _ : estado) {
        for (int i = 0; i < 100; ++i) {
            ProcessarPor(std::chrono::milliseconds(fase(sorteio)));
            // The zero time point means "not handled yet"; it must be restored before posting, or
            // the wait below would end at once with the previous click's time.
            atendido = {};
            const QPoint meio = janela.btPeso->rect().center();
            const auto postado = Relogio::now();
            // postEvent only queues the event and takes ownership of it, so there is no delete
            // here. A direct QTest::mouseClick would deliver it immediately and skip the queueing
            // being measured.
            QApplication::postEvent(janela.btPeso, new QMouseEvent(QEvent::MouseButtonPress, meio,
                                                                   janela.btPeso->mapToGlobal(meio),
                                                                   Qt::LeftButton, Qt::LeftButton,
                                                                   Qt::NoModifier));
            // The button emits clicked on the release, so both events are needed. The buttons
            // argument is NoButton because it gives the state after the release.
            QApplication::postEvent(janela.btPeso,
                                    new QMouseEvent(QEvent::MouseButtonRelease, meio,
                                                    janela.btPeso->mapToGlobal(meio),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            while (atendido == Relogio::time_point{})
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            esperas.push_back(
                std::chrono::duration<double, std::milli>(atendido - postado).count());
        }
    }
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
    std::sort(esperas.begin(), esperas.end());
    const auto quantil = [&](double q) {
        // With 100 samples, 0.50 picks index 50 and 0.99 picks index 99, which is also the
        // maximum; min keeps q = 1 inside the vector.
        return esperas[std::min(esperas.size() - 1, static_cast<size_t>(q * esperas.size()))];
    };
    estado.counters["p50_ms"] = quantil(0.50);
    estado.counters["p99_ms"] = quantil(0.99);
    estado.counters["max_ms"] = esperas.back();
}

void BM_CliqueComBalancaMuda(benchmark::State& estado) {
    CliqueComABalanca(estado, {""});
}
// One iteration already holds 100 clicks. The reported time also includes the random delays, so
// the result is in the counters.
BENCHMARK(BM_CliqueComBalancaMuda)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CliqueComBalancaNaPausaFixa(benchmark::State& estado) {
    // The literal is split because a hex escape takes in every hex digit after it, and would
    // swallow the weight's digits.
    CliqueComABalanca(estado, {"\x02"
                               "01250\x03"});
}
BENCHMARK(BM_CliqueComBalancaNaPausaFixa)->Unit(benchmark::kMillisecond)->Iterations(1);

// Fechar a janela com a balança muda, no meio de uma leitura de prazo longo.
void BM_FecharComBalancaMuda(benchmark::State& estado) {
    TAmbiente amb(',');
    TPty pty;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\nPORTA=" + pty.Nome() + "\n");
    TBalancaFalsa balanca(pty, {""});
    for (auto _ : estado) {
        estado.PauseTiming();
        // The window lives on the heap so that reset can put its destruction inside the timed
        // part. Each iteration needs a new one, while the pty and the fake scale serve them all.
        auto janela = std::make_unique<TFMain>();
        janela->show();
        janela->cmbInterface->setCurrentText("Serial");
        QTest::mouseClick(janela->btDefinir, Qt::LeftButton);
        QTest::mouseClick(janela->btAtivar, Qt::LeftButton);
        ProcessarPor(std::chrono::milliseconds(300));
        estado.ResumeTiming();
        janela->close();
        janela.reset();
    }
}
BENCHMARK(BM_FecharComBalancaMuda)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, since Qt chooses its platform plugin while
    // constructing it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TAplicacao aplicacao(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
