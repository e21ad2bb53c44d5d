// Resistência: a interface "Serial" lendo uma balança simulada por N minutos.
// Imprime, a cada minuto, leituras no minuto, memória residente e descritores
// abertos; no fim, o crescimento de cada um. Uso: zelq_soak [minutos] (padrão 1).
#include "app/qt/uAplicacao.h"
#include "platform/Conversao.h"
#include "scale/uBalancaSerial.h"
#include "tests/support/Pty.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zelq;

namespace {

long MemoriaResidenteKB() {
    std::ifstream status("/proc/self/status");
    // The match must start the line, and strtol then skips the padding and stops at the unit:
    // "VmRSS:    5120 kB" gives 5120.
    for (std::string linha; std::getline(status, linha);)
        if (linha.rfind("VmRSS:", 0) == 0)
            return std::strtol(linha.c_str() + 6, nullptr, 10);
    // Reached when the file cannot be opened or has no VmRSS line.
    return -1;
}

long DescritoresAbertos() {
    long n = 0;
    // The iterator itself holds a descriptor while it walks, so the count includes it. Both
    // samples carry the same extra one, and it cancels out in the growth figure.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

void Imprimir(const std::string& linha) {
    std::fputs((linha + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already chosen in the environment. It must be set before the
    // application object is built.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int minutos = argc > 1 ? std::atoi(argv[1]) : 1;
    const std::filesystem::path pasta =
        std::filesystem::temp_directory_path() / ("zelq-soak-" + IntToStr(getpid()));
    std::filesystem::create_directories(pasta / "zelq");
    setenv("XDG_CONFIG_HOME", pasta.c_str(), 1);
    TAplicacao aplicacao(argc, argv);

    teste::TPty pty;
    std::ofstream(pasta / "zelq" / "ZELQ.INI")
        << "[BALANCA]\nMODELO=TOLEDO\nPORTA=" << pty.Nome() << "\n";
    // Oscila, assenta, falta uma resposta e pesa de novo: todos os caminhos do tique.
    teste::TBalancaFalsa balanca(pty, {});
    std::vector<std::string> ciclo;
    // In 50 entries, i = 0, 10, 20, 30 and 40 give IIIII, 17 and 34 give an empty reply, and the
    // other 43 give 01250 when odd or 02480 when even.
    for (int i = 0; i < 50; ++i)
        ciclo.push_back(i % 10 == 0   ? std::string("\x02IIIII\x03")
                        : i % 17 == 0 ? std::string()
                                      : "\x02" + std::string(i % 2 ? "01250" : "02480") + "\x03");
    balanca.RespostasEmCiclo(ciclo);

    TBalancaPtr serial(new TBalancaSerial());
    serial->Inicializar();
    if (!serial->AtivarLeitura()) {
        Imprimir("não ativou a leitura");
        return 1;
    }
    // Baselines are taken once reading is active, so the cost of starting up does not count as
    // growth.
    const long memoriaInicial = MemoriaResidenteKB();
    const long descritoresIniciais = DescritoresAbertos();
    Imprimir("minuto leituras memoria_kb descritores");
    int pedidosAntes = balanca.Pedidos();
    QElapsedTimer relogio;
    relogio.start();
    for (int minuto = 1; minuto <= minutos; ++minuto) {
        // Deadlines count from one clock start, so a late minute does not delay the next: minute 3
        // ends at 180000 ms. The LL suffix keeps the product from overflowing int.
        while (relogio.elapsed() < minuto * 60000LL)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // A balança falsa recomeça a lista quando ela acaba.
        if (balanca.Pedidos() > 1000000)
            balanca.RespostasEmCiclo(ciclo);
        const int pedidos = balanca.Pedidos();
        Imprimir(IntToStr(minuto) + " " + IntToStr(pedidos - pedidosAntes) + " " +
                 IntToStr(MemoriaResidenteKB()) + " " + IntToStr(DescritoresAbertos()));
        pedidosAntes = pedidos;
    }
    Imprimir("crescimento: memoria " + IntToStr(MemoriaResidenteKB() - memoriaInicial) +
             " kB, descritores " + IntToStr(DescritoresAbertos() - descritoresIniciais) +
             "; último estado: " + serial->Status());
    serial->DesativarLeitura();
    serial.reset();
    std::error_code ec;
    // With an error code, a failed removal does not throw and the run still returns 0.
    std::filesystem::remove_all(pasta, ec);
    return 0;
}
