/*
 * Reads an INI file whole and replaces it atomically, with a lock between processes. For a save,
 * DestinoDaGravacao resolves links first, a TTravaDoIni is then held for that destination, and
 * GravarArquivoIni writes a temporary file beside it and renames it over the old one. A caller
 * that merges changes must read the file again while holding the lock, or it would overwrite what
 * another process saved. Errors name the path the caller gave, not the resolved one.
 */
#include "platform/ArquivoIni.h"

#include "platform/posix/Descritor.h"

#include "platform/Erros.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace zelq {

namespace {

// The timeout message in TTravaDoIni spells out 5 s, so both must change together.
constexpr auto EsperaPelaTrava = std::chrono::seconds(5);

// write may accept part of the data, so the loop goes on from feito. On false, errno still holds
// the reason for the caller.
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

// umask can't be read without setting it, hence the second call that puts it back. A mask of 022
// gives 0666 & ~022 = 0644; mkostemp alone would leave 0600.
mode_t ModoDeArquivoNovo() {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    return 0666 & ~mascara;
}

} // namespace

// Todo o conteúdo; lança com o motivo quando o arquivo existe e não pode ser lido.
std::string LerArquivoIni(const std::string& caminho) {
    // lstat sees the link itself, so a broken link is reported instead of passing for a missing
    // file, which reads as empty.
    struct stat st {};
    if (::lstat(caminho.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        throw EIniFileError::Leitura(caminho, TextoDoSistema(errno));
    }
    // O_NONBLOCK keeps open from hanging on a FIFO with no writer; the type check comes after, on
    // the open descriptor.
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

// Onde a gravação chega: o próprio arquivo, ou o alvo de um link. Link quebrado ou
// em laço é erro, nunca substituído.
std::string DestinoDaGravacao(const std::string& arquivo) {
    struct stat st {};
    if (::lstat(arquivo.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return arquivo;
    char* alvo = ::realpath(arquivo.c_str(), nullptr);
    if (!alvo && errno == ENOENT)
        throw EIniFileError(arquivo, "link simbólico quebrado");
    if (!alvo)
        FalharGravacao(arquivo, errno);
    std::string destino = alvo;
    std::free(alvo);
    return destino;
}

// The lock sits beside the resolved destination, so processes that reach one file through
// different links compete for the same lock: /a/b.ini uses /a/.b.ini.trava.
TTravaDoIni::TTravaDoIni(const std::string& arquivo, const std::string& destino) {
    const std::filesystem::path alvo(destino);
    std::error_code ec;
    std::filesystem::create_directories(alvo.parent_path(), ec);
    if (ec)
        FalharGravacao(arquivo, ec.value());
    const std::string caminho =
        (alvo.parent_path() / ("." + alvo.filename().string() + ".trava")).string();
    TDescritor fd(::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.Aberto())
        FalharGravacao(arquivo, errno);
    const auto prazo = std::chrono::steady_clock::now() + EsperaPelaTrava;
    // flock has no timeout of its own, so it is tried without blocking, with 10 ms pauses, until
    // the deadline.
    while (::flock(fd.Fd(), LOCK_EX | LOCK_NB) != 0) {
        const int erro = errno;
        if (erro != EWOULDBLOCK && erro != EINTR)
            FalharGravacao(arquivo, erro);
        if (std::chrono::steady_clock::now() >= prazo)
            throw EIniFileError(arquivo,
                                "outro programa segura a trava " + caminho + " há mais de 5 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Ownership passes here, with the lock held. After an earlier throw it is fd that closes,
    // since the destructor of a half-built object doesn't run.
    fNativo = fd.Soltar();
}

TTravaDoIni::~TTravaDoIni() {
    ::close(static_cast<int>(fNativo)); // fechar solta o flock
}

void GravarArquivoIni(const std::string& arquivo, const std::string& destino,
                      const std::string& conteudo) {
    const auto falhar = [&arquivo](int codigo) { FalharGravacao(arquivo, codigo); };
    struct stat st {};
    const bool existe = ::stat(destino.c_str(), &st) == 0;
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

    // The same folder keeps the rename within one file system. mkostemp fills in the X's, so
    // temporario must copy modelo after it.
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
    // fsync comes before the rename so that a crash doesn't leave the final name on unwritten
    // data.
    if (!EscreverTudo(fd.Fd(), conteudo) || ::fchmod(fd.Fd(), modo) != 0 || ::fsync(fd.Fd()) != 0)
        falhar(errno);
    // O root grava por outros usuários: o arquivo continua de quem era.
    if (existe && ::geteuid() == 0 && ::fchown(fd.Fd(), st.st_uid, st.st_gid) != 0)
        falhar(errno);
    // Soltar comes first, so the close error is seen here and fd doesn't close the number again.
    if (::close(fd.Soltar()) != 0)
        falhar(errno);
    if (::rename(modelo.c_str(), destino.c_str()) != 0)
        falhar(errno);
    temporario.ativo = false;
}

} // namespace zelq
