/*
 * Takes memory and CPU figures of a process from its text files under /proc, picks percentiles,
 * and keeps a private mosquitto running for as long as an object lives. The two /proc readers
 * answer 0 when the file or field is missing. CPU time is a running total, so a caller samples it
 * before and after and subtracts. The broker's constructor sets the folder and pid that its
 * destructor uses to clean up.
 */
#include "bench/Medidas.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zelq::bench {

int Segundos() {
    const char* s = std::getenv("ZELQ_BENCH_SEGUNDOS");
    int32_t n = 30;
    // Text that does not parse, zero and negative values all fall back to 30.
    return s && TryStrToInt(s, n) && n > 0 ? n : 30;
}

double Percentil(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The position is cut down, not interpolated: with 10 values and p = 0.99, 0.99 * 9 = 8.91
    // gives index 8, the ninth smallest.
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1)))];
}

int64_t RssKb(pid_t pid) {
    std::ifstream status("/proc/" + IntToStr(pid) + "/status");
    std::string linha;
    while (std::getline(status, linha))
        if (linha.rfind("VmRSS:", 0) == 0)
            return StrToInt(Trim(linha.substr(6, linha.find(" kB") - 6)));
    return 0;
}

int64_t CpuMs(pid_t pid) {
    // /proc/PID/stat: o nome vem entre parênteses; utime e stime são os campos 14 e
    // 15, em tiques do relógio.
    std::ifstream arquivo("/proc/" + IntToStr(pid) + "/stat");
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    // The last parenthesis is the one that counts, because the process name may itself contain
    // spaces and parentheses.
    const size_t fim = texto.rfind(')');
    if (fim == std::string::npos)
        return 0;
    std::vector<std::string> campos;
    size_t i = fim + 2;
    while (i < texto.size()) {
        const size_t espaco = texto.find(' ', i);
        campos.push_back(texto.substr(i, espaco - i));
        if (espaco == std::string::npos)
            break;
        i = espaco + 1;
    }
    // campos[0] é o estado (campo 3): utime é campos[11], stime campos[12].
    if (campos.size() < 13)
        return 0;
    int32_t usuario = 0, sistema = 0;
    if (!TryStrToInt(campos[11], usuario) || !TryStrToInt(campos[12], sistema))
        return 0;
    const int64_t tiques = int64_t{usuario} + sistema;
    // At 100 ticks per second, 250 ticks become 2500 ms.
    return tiques * 1000 / sysconf(_SC_CLK_TCK);
}

TMosquittoMedido::TMosquittoMedido() {
    char pasta[] = "/tmp/zelq-mosquitto-XXXXXX";
    if (!mkdtemp(pasta))
        return;
    // Stays empty when mkdtemp fails, and the destructor then has nothing to remove.
    fPasta = pasta;
    Porta = static_cast<uint16_t>(20000 + getpid() % 20000);
    std::ofstream(fPasta + "/m.conf") << "listener " << IntToStr(Porta)
                                      << " 127.0.0.1\npersistence false\n"
                                         "allow_anonymous true\nmax_queued_messages 100000\nuser "
                                      << (getenv("USER") ? getenv("USER") : "root") << "\n";
    fPid = fork();
    if (fPid == 0) {
        const int nulo = open("/dev/null", O_WRONLY);
        dup2(nulo, STDERR_FILENO);
        dup2(nulo, STDOUT_FILENO);
        execlp("mosquitto", "mosquitto", "-c", (fPasta + "/m.conf").c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TMosquittoMedido::~TMosquittoMedido() {
    // The test matters: kill with -1 would signal every process the user may signal.
    if (fPid > 0) {
        kill(fPid, SIGTERM);
        waitpid(fPid, nullptr, 0);
    }
    if (!fPasta.empty())
        std::filesystem::remove_all(fPasta);
}

} // namespace zelq::bench
