// O que os benchmarks de processos medem do mesmo jeito: a duração de cada
// medida, os percentis, a memória e a CPU de um processo, e um mosquitto local.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelq::bench {

// ZELQ_BENCH_SEGUNDOS, ou 30.
int Segundos();
// O percentil p (0 a 1) de v (ordena v).
double Percentil(std::vector<double>& v, double p);
// Memória residente (VmRSS) do processo, em kB.
int64_t RssKb(pid_t pid);
// Tempo de CPU (usuário e sistema) do processo até agora, em ms.
int64_t CpuMs(pid_t pid);

// Um mosquitto numa porta do loopback, com configuração própria e sem persistência.
class TMosquittoMedido {
public:
    TMosquittoMedido();
    ~TMosquittoMedido();
    TMosquittoMedido(const TMosquittoMedido&) = delete;
    TMosquittoMedido& operator=(const TMosquittoMedido&) = delete;
    uint16_t Porta = 0;

private:
    pid_t fPid = -1;
    std::string fPasta;
};

} // namespace zelq::bench
