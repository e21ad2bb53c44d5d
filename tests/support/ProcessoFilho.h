// Um programa filho criado com fork() e exec, para os testes que sobem processos
// com threads do próprio teste rodando: o QProcess cria o filho com vfork/clone,
// que o ThreadSanitizer não acompanha (ele perde as travas do pai e acusa corridas
// que não existem). A saída padrão e a de erro vêm juntas por um pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelq::teste {

class TProcessoFilho {
public:
    TProcessoFilho() = default;
    ~TProcessoFilho();
    TProcessoFilho(const TProcessoFilho&) = delete;
    TProcessoFilho& operator=(const TProcessoFilho&) = delete;

    // Começa o programa (procurado no PATH); falso quando o fork falha.
    bool Iniciar(const std::vector<std::string>& args);
    // SIGTERM e espera sair (até 5 s; depois, SIGKILL).
    void Terminar();
    bool Rodando();
    // O que saiu até agora, esperando até esperaMs por algo novo.
    std::string Ler(int esperaMs);

private:
    pid_t fPid = -1;
    int fSaida = -1;
};

} // namespace zelq::teste
