// Pseudo-terminal para os testes: o teste faz o papel da balança no mestre e o
// código sob teste abre o escravo pelo nome "\\.\pts/N".
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelq::teste {

class TPty {
public:
    TPty();
    ~TPty();
    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;

    std::string Nome() const;                                       // "\\.\pts/N", o valor de PORTA
    const std::string& Dispositivo() const { return fDispositivo; } // "/dev/pts/N"
    int Mestre() const { return fMestre; }
    int Escravo() const { return fEscravo; }

    void Escrever(const std::string& bytes);
    // Junta o que chegar até ter n bytes ou o prazo passar.
    std::string Ler(size_t n, int prazoMs = 2000);
    // Junta o que chegar até ficar silencioso por silencioMs.
    std::string LerAteSilencio(int silencioMs = 50);
    // Fecha o mestre: para o escravo é como um adaptador USB retirado.
    void FecharMestre();

private:
    int fMestre = -1;
    int fEscravo = -1;
    std::string fDispositivo;
};

// Balança falsa: uma thread lê o mestre e responde cada ENQ com a próxima
// resposta da lista (a última se repete). Vazio = balança muda.
class TBalancaFalsa {
public:
    explicit TBalancaFalsa(TPty& pty, std::vector<std::string> respostas = {});
    ~TBalancaFalsa();
    void Respostas(std::vector<std::string> respostas);
    // As respostas voltam ao começo quando a lista acaba.
    void RespostasEmCiclo(std::vector<std::string> respostas);
    int Pedidos() const { return fPedidos; }
    std::string Recebido() const;

private:
    void Laco();

    TPty& fPty;
    mutable std::mutex fMutex;
    std::vector<std::string> fRespostas;
    bool fCiclo = false;
    std::string fRecebido;
    std::atomic<int> fPedidos{0};
    std::atomic<bool> fParar{false};
    std::thread fThread;
};

// Um roteiro do zelq-sim (--roteiro) com n quadros da Toledo: STX, o peso em
// gramas com 5 dígitos, ETX, um por linha, escritos como o roteiro os lê.
std::string Quadros(const char* gramas, int n);

} // namespace zelq::teste
