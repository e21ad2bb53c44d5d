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
// De onde vem o código de uma falha da porta: um dos códigos próprios
// (ErrTimeout...) ou o do sistema (errno no POSIX, GetLastError no Windows), que
// só o sistema interpreta. Os números se cruzam entre os dois (e entre sistemas:
// 5 é EIO no Linux e ERROR_ACCESS_DENIED no Windows); quem decide por um código
// olha a origem.
enum class TOrigemDoErro : uint8_t { Porta, Sistema };

class ESerialError : public EZelqErro {
public:
    ESerialError(int codigo, const std::string& descricao,
                 TOrigemDoErro origem = TOrigemDoErro::Porta);
    int ErrorCode() const { return fCodigo; }
    const std::string& ErrorMessage() const { return fDescricao; }
    TOrigemDoErro Origem() const { return fOrigem; }
    // O código próprio dado (ErrTimeout...), nunca um do sistema com o mesmo número.
    bool Eh(int codigoProprio) const {
        return fOrigem == TOrigemDoErro::Porta && fCodigo == codigoProprio;
    }

private:
    int fCodigo;
    std::string fDescricao;
    TOrigemDoErro fOrigem;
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
