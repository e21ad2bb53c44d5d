// Erros do sistema. Todas as mensagens são UTF-8.
// Modelo único: quem recusa uma operação lança; só a camada de interface ou o
// relatório padrão de erros (TAplicacao::notify) decidem o que mostrar.
#pragma once

#include <stdexcept>
#include <string>

namespace zelq {

// Erro geral com mensagem ao operador.
class EZelqErro : public std::runtime_error {
public:
    explicit EZelqErro(const std::string& msg) : std::runtime_error(msg) {}
};

// Texto que não converte para número.
class EConvertError : public EZelqErro {
public:
    explicit EConvertError(const std::string& msg) : EZelqErro(msg) {}
};

// Falha da porta serial: "Communication error %d: %s".
class ESerialError : public EZelqErro {
public:
    ESerialError(int codigo, const std::string& descricao);
    int ErrorCode() const { return fCodigo; }
    const std::string& ErrorMessage() const { return fDescricao; }

private:
    int fCodigo;
    std::string fDescricao;
};

// Falha ao gravar o arquivo INI: "Unable to write to %s", e o motivo do sistema
// depois de ": " quando há um. Leitura recusada: "Unable to read %s: motivo".
class EIniFileError : public EZelqErro {
public:
    explicit EIniFileError(const std::string& arquivo, const std::string& motivo = "");
    static EIniFileError Leitura(const std::string& arquivo, const std::string& motivo);

private:
    struct TMensagemPronta {};
    EIniFileError(TMensagemPronta, const std::string& mensagem) : EZelqErro(mensagem) {}
};

// Falha de entrada e saída em arquivo (portas que são arquivos ou impressoras).
class EInOutError : public EZelqErro {
public:
    EInOutError(int codigo, const std::string& msg) : EZelqErro(msg), fCodigo(codigo) {}
    int ErrorCode() const { return fCodigo; }

private:
    int fCodigo;
};

// Texto do sistema para um código errno (strerror_r, seguro entre threads).
std::string TextoDoSistema(int codigoErrno);

} // namespace zelq
