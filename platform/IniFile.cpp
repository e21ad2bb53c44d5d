#include "platform/IniFile.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/EditorIni.h"
#include "platform/Erros.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace zelq {

namespace {

constexpr size_t MaxValor = 2047;

// Descritor que se fecha sozinho em todo caminho.
class TDescritor {
public:
    explicit TDescritor(int fd) : fFd(fd) {}
    ~TDescritor() {
        if (fFd >= 0)
            ::close(fFd);
    }
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int Fd() const { return fFd; }
    int Soltar() { return std::exchange(fFd, -1); }

private:
    int fFd;
};

// Todo o conteúdo; lança com o motivo quando o arquivo existe e não pode ser lido.
std::string LerArquivoIni(const std::string& caminho) {
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        throw EIniFileError::Leitura(caminho, TextoDoSistema(errno));
    }
    TDescritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Fd() < 0) {
        // lstat achou algo e open não: um link que não leva a lugar nenhum.
        throw EIniFileError::Leitura(caminho, errno == ENOENT ? "link simbólico quebrado"
                                                              : TextoDoSistema(errno));
    }
    if (::fstat(fd.Fd(), &st) != 0)
        throw EIniFileError::Leitura(caminho, TextoDoSistema(errno));
    if (S_ISDIR(st.st_mode))
        throw EIniFileError::Leitura(caminho, TextoDoSistema(EISDIR));
    if (!S_ISREG(st.st_mode))
        throw EIniFileError::Leitura(caminho, "não é um arquivo comum");
    std::string conteudo;
    char buf[8192];
    while (true) {
        const ssize_t n = ::read(fd.Fd(), buf, sizeof buf);
        if (n > 0) {
            conteudo.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return conteudo;
        if (errno != EINTR)
            throw EIniFileError::Leitura(caminho, TextoDoSistema(errno));
    }
}

bool EscreverTudo(int fd, const std::string& dados) {
    size_t feito = 0;
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
        if (n > 0)
            feito += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            return false;
    }
    return true;
}

[[noreturn]] void FalharGravacao(const std::string& arquivo, int codigo) {
    throw EIniFileError(arquivo, TextoDoSistema(codigo));
}

mode_t ModoDeArquivoNovo() {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    return 0666 & ~mascara;
}

} // namespace

TIniFile::TIniFile(std::string_view nome)
    : fArquivo(ResolverArquivoIni(nome)),
      fEditor(std::make_unique<TEditorIni>(LerArquivoIni(fArquivo))) {}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    std::optional<std::string> v = fEditor->Ler(secao, chave);
    if (!v)
        return padrao;
    if (v->size() > MaxValor)
        v->resize(MaxValor);
    return *v;
}

int32_t TIniFile::ReadInteger(const std::string& secao, const std::string& chave,
                              int32_t padrao) const {
    const std::string s = ReadString(secao, chave, "");
    std::string_view digitos = s;
    int base = 10;
    if (digitos.size() > 2 && digitos[0] == '0' && (digitos[1] == 'x' || digitos[1] == 'X')) {
        digitos.remove_prefix(2);
        base = 16;
    }
    bool negativo = false;
    if (base == 10 && !digitos.empty() && (digitos[0] == '-' || digitos[0] == '+')) {
        negativo = digitos[0] == '-';
        digitos.remove_prefix(1);
    }
    if (digitos.empty())
        return padrao;
    uint32_t valor = 0;
    auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor, base);
    if (r.ec != std::errc() || r.ptr != digitos.data() + digitos.size())
        return padrao;
    if (base == 16)
        return static_cast<int32_t>(valor); // como no Windows, 0xFFFFFFFF vale -1
    const uint32_t limite = negativo ? 0x80000000u : 0x7FFFFFFFu;
    if (valor > limite)
        return padrao;
    return negativo ? static_cast<int32_t>(-static_cast<int64_t>(valor))
                    : static_cast<int32_t>(valor);
}

double TIniFile::ReadFloat(const std::string& secao, const std::string& chave,
                           double padrao) const {
    double v = 0;
    return TryStrToFloat(ReadString(secao, chave, ""), v) ? v : padrao;
}

void TIniFile::WriteString(const std::string& secao, const std::string& chave,
                           const std::string& valor) {
    TEditorIni editado = *fEditor;
    try {
        editado.Gravar(secao, chave, valor);
    } catch (const std::invalid_argument&) {
        throw EIniFileError(fArquivo, "valor com quebra de linha");
    }
    if (editado.Conteudo() == fEditor->Conteudo())
        return; // nenhum byte muda: nada a gravar (um arquivo só de leitura não atrapalha)
    Salvar(editado.Conteudo());
    *fEditor = std::move(editado);
}

void TIniFile::WriteInteger(const std::string& secao, const std::string& chave, int32_t valor) {
    WriteString(secao, chave, IntToStr(valor));
}

void TIniFile::WriteFloat(const std::string& secao, const std::string& chave, double valor) {
    WriteString(secao, chave, FloatToStr(valor));
}

void TIniFile::Salvar(const std::string& conteudo) {
    const auto falhar = [this](int codigo) { FalharGravacao(fArquivo, codigo); };
    // Um link é gravado no alvo; link quebrado ou em laço é erro, nunca substituído.
    std::string destino = fArquivo;
    struct stat st {};
    bool existe = ::lstat(fArquivo.c_str(), &st) == 0;
    if (existe && S_ISLNK(st.st_mode)) {
        char* alvo = ::realpath(fArquivo.c_str(), nullptr);
        if (!alvo && errno == ENOENT)
            throw EIniFileError(fArquivo, "link simbólico quebrado");
        if (!alvo)
            FalharGravacao(fArquivo, errno);
        destino = alvo;
        std::free(alvo);
        if (::stat(destino.c_str(), &st) != 0)
            falhar(errno);
    }
    const std::filesystem::path pasta = std::filesystem::path(destino).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    if (ec)
        falhar(ec.value());
    // Um arquivo somente leitura fica como está, também para o root: o rename
    // do salvamento atômico o substituiria sem perguntar.
    if (existe &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(destino.c_str(), W_OK) != 0))
        falhar(EACCES);

    std::string modelo = (pasta / ".ZELQ.INI.XXXXXX").string();
    TDescritor fd(::mkostemp(modelo.data(), O_CLOEXEC));
    if (fd.Fd() < 0)
        falhar(errno);
    struct TApagarTemporario {
        std::string caminho;
        bool ativo = true;
        ~TApagarTemporario() {
            if (ativo)
                ::unlink(caminho.c_str());
        }
    } temporario{modelo};
    const mode_t modo = existe ? (st.st_mode & 07777) : ModoDeArquivoNovo();
    if (!EscreverTudo(fd.Fd(), conteudo) || ::fchmod(fd.Fd(), modo) != 0 || ::fsync(fd.Fd()) != 0)
        falhar(errno);
    // O root grava por outros usuários: o arquivo continua de quem era.
    if (existe && ::geteuid() == 0 && ::fchown(fd.Fd(), st.st_uid, st.st_gid) != 0)
        falhar(errno);
    if (::close(fd.Soltar()) != 0)
        falhar(errno);
    if (::rename(modelo.c_str(), destino.c_str()) != 0)
        falhar(errno);
    temporario.ativo = false;
}

} // namespace zelq
