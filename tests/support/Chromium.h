// O Chromium do Debian, sem tela, dirigido pelo protocolo do DevTools num pipe
// (--remote-debugging-pipe: o teste escreve no fd 3 dele e lê do fd 4): abre uma
// página, avalia expressões nela, tira fotos e junta os erros do console.
#pragma once

#include "tests/support/Ambiente.h"

#include <QJsonObject>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zelq::teste {

struct TOpcoesDoChromium {
    int largura = 1400, altura = 1000;
    std::vector<std::string> argumentos; // a mais, na linha de comando
    // Uma política gerenciada (JSON) só para este navegador: ele roda num espaço de
    // montagem próprio, com uma /etc/chromium que só tem ela (pede root).
    std::string politica;
};

class TChromium {
public:
    // Uma janela de largura x altura, numa pasta de usuário própria.
    explicit TChromium(const TOpcoesDoChromium& opcoes);
    TChromium(int largura = 1400, int altura = 1000)
        : TChromium(TOpcoesDoChromium{largura, altura, {}, {}}) {}
    ~TChromium();
    TChromium(const TChromium&) = delete;
    TChromium& operator=(const TChromium&) = delete;

    bool Pronto() const { return !fSessao.empty(); }
    // Navega e espera o load da página.
    bool Abrir(const std::string& url, int prazoMs = 15000);
    // O valor (JSON) da expressão, com as promessas esperadas; nada num erro.
    std::optional<QJsonValue> Avaliar(const std::string& expressao, int prazoMs = 5000);
    // Espera a expressão dar true (perguntando a cada 20 ms).
    bool EsperarVerdade(const std::string& expressao, int prazoMs);
    // Dá as permissões (nomes do DevTools, como "loopbackNetwork") à origem.
    bool Conceder(const std::string& origem, const std::vector<std::string>& permissoes);
    // Um PNG da página visível.
    bool Foto(const std::string& arquivo);
    // Exceções, console.error e as entradas de erro do log (rede, CSP) até agora.
    std::vector<std::string> Erros();

private:
    std::optional<QJsonObject> Comando(const std::string& metodo, const QJsonObject& parametros,
                                       bool daPagina, int prazoMs = 10000);
    // Lê uma mensagem até o prazo; os eventos ficam guardados.
    std::optional<QJsonObject> Ler(int prazoMs);
    void Guardar(const QJsonObject& evento);

    TPastaTemporaria fUsuario;
    TPastaTemporaria fEtc; // a /etc/chromium da política
    pid_t fPid = -1;
    int fEscrita = -1, fLeitura = -1;
    std::string fResto;
    int fProximoId = 1;
    std::string fSessao;
    std::vector<QJsonObject> fEventos;
    std::vector<std::string> fErros;
};

} // namespace zelq::teste
