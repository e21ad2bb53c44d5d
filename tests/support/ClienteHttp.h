// Um cliente HTTP/1.1 mínimo sobre um soquete de verdade: os testes do servidor
// escrevem o pedido como quiserem (Host falso, cabeçalho enorme) e leem a resposta.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zelq::teste {

struct TRespostaHttp {
    int codigo = 0; // 0: a conexão fechou sem resposta
    std::vector<std::pair<std::string, std::string>> cabecalhos;
    std::string corpo;
    // Valor do cabeçalho (nome sem diferença de caixa); vazio quando não veio.
    std::string Cabecalho(const std::string& nome) const;
    bool Tem(const std::string& nome) const;
};

class TConexaoHttp {
public:
    // Conecta a um endereço IPv4 de loopback (127.0.0.1, a menos que se diga outro).
    explicit TConexaoHttp(uint16_t porta, const char* endereco = "127.0.0.1");
    ~TConexaoHttp();
    TConexaoHttp(const TConexaoHttp&) = delete;
    TConexaoHttp& operator=(const TConexaoHttp&) = delete;

    bool Conectada() const { return fFd >= 0; }
    int Descritor() const { return fFd; }
    // Pedido com "Host: 127.0.0.1:<porta>", a menos que extras traga outro Host.
    void Pedir(const std::string& metodo, const std::string& alvo,
               const std::vector<std::string>& extras = {});
    void EnviarBruto(const std::string& bytes);
    // Uma resposta com Content-Length (o servidor manda assim tudo menos eventos);
    // a de um HEAD não tem corpo.
    TRespostaHttp Receber(int prazoMs = 20000, bool semCorpo = false);
    // Junta o que chegar até o trecho aparecer, a conexão fechar ou o prazo passar.
    const std::string& LerAte(const std::string& trecho, int prazoMs = 20000);
    const std::string& Recebido() const { return fRecebido; }
    // O servidor fechou a conexão (leitura deu fim de arquivo) dentro do prazo.
    bool FechadaPeloServidor(int prazoMs = 5000);
    // Junta o que chegar dentro do prazo; falso quando nada chegou.
    bool LerMais(int prazoMs);

private:
    int fFd = -1;
    uint16_t fPorta;
    std::string fRecebido;
    bool fFim = false;
};

// Uma porta do loopback livre agora (quem a pede a usa logo depois).
uint16_t PortaLivre();

// Um pedido numa conexão nova.
TRespostaHttp PedirHttp(uint16_t porta, const std::string& metodo, const std::string& alvo,
                        const std::vector<std::string>& extras = {});

} // namespace zelq::teste
