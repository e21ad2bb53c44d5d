// O jeito de gravar um arquivo de texto (a captura do tráfego, o "Salvar…" das
// janelas, portas que são arquivos): bytes como vêm, sem conversão nem fim de
// linha, sem buffer próprio (cada escrita já chega ao sistema, e um Ctrl+C não
// perde nada). Falhas lançam EInOutError com o código
// e o texto do sistema; o arquivo é fechado em todo caso.
#pragma once

#include <cstdint>
#include <string>

namespace zelq {

class TArquivoTexto {
public:
    // anexar: acrescenta ao fim; senão cria ou esvazia.
    TArquivoTexto(const std::string& caminho, bool anexar);
    // A saída de erro do processo, escrita como um arquivo e nunca fechada.
    static TArquivoTexto SaidaDeErro();
    ~TArquivoTexto(); // fecha sem lançar, se Fechar não foi chamado
    TArquivoTexto(const TArquivoTexto&) = delete;
    TArquivoTexto& operator=(const TArquivoTexto&) = delete;

    void Escrever(const std::string& bytes);
    void Fechar();

private:
    struct TDoProcesso {};
    explicit TArquivoTexto(TDoProcesso);

    std::string fCaminho;
    intptr_t fNativo = -1; // o descritor (POSIX) ou o HANDLE (Windows)
    bool fDono = true;     // fecha ao sair (a saída de erro não)
};

bool ArquivoExiste(const std::string& caminho);
// Apaga sem reclamar de falha.
void ApagarArquivo(const std::string& caminho);

} // namespace zelq
