/*
 * Keeps an INI file in memory through fEditor, answers typed reads from it and writes batches of
 * changes back to disk. Reads use the content loaded by the constructor or by the last write that
 * reached the file. Writes go through Aplicar, which tries the changes on a copy and, if something
 * would change, takes the lock, rereads the file, applies them again and saves through a temporary
 * file and a rename. Edits made by other programs therefore survive, and show up in later reads.
 * If a write throws, fEditor stays as it was.
 */
#include "platform/IniFile.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/EditorIni.h"
#include "platform/Erros.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

namespace zelq {

namespace {

// Changing this also means changing the 5 s in the error text of TTravaDoIni.
constexpr auto EsperaPelaTrava = std::chrono::seconds(5);

// Descritor que se fecha sozinho em todo caminho.
class TDescritor {
public:
    explicit TDescritor(int fd) : fFd(fd) {}
    ~TDescritor() {
        if (fFd >= 0)
            ::close(fFd);
    }
    // A copy would close the same number twice.
    TDescritor(const TDescritor&) = delete;
    TDescritor& operator=(const TDescritor&) = delete;
    int Fd() const { return fFd; }
    // Afterwards the destructor does nothing, and the caller must close the descriptor.
    int Soltar() { return std::exchange(fFd, -1); }

private:
    int fFd;
};

// Todo o conteúdo; lança com o motivo quando o arquivo existe e não pode ser lido.
std::string LerArquivoIni(const std::string& caminho) {
    struct stat st {};
    // ENOENT here means there is no file at all, which counts as empty content. A link without a
    // target passes this test and fails in open.
    if (::lstat(caminho.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return {};
        throw EIniFileError::Leitura(caminho, TextoDoSistema(errno));
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before S_ISREG could refuse it.
    TDescritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Fd() < 0) {
        // lstat achou algo e open não: um link que não leva a lugar nenhum.
        throw EIniFileError::Leitura(caminho, errno == ENOENT ? "link simbólico quebrado"
                                                              : TextoDoSistema(errno));
    }
    // lstat may have described a link; fstat describes the file actually opened.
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

// Resumes after partial writes and EINTR. On false, errno is still that of write, and Salvar
// reports it.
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

// Onde a gravação chega: o próprio arquivo, ou o alvo de um link. Link quebrado ou
// em laço é erro, nunca substituído.
std::string DestinoDaGravacao(const std::string& arquivo) {
    struct stat st {};
    if (::lstat(arquivo.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return arquivo;
    // With a null buffer realpath allocates the result, hence the free below. A link loop gives
    // ELOOP and goes to FalharGravacao.
    char* alvo = ::realpath(arquivo.c_str(), nullptr);
    if (!alvo && errno == ENOENT)
        throw EIniFileError(arquivo, "link simbólico quebrado");
    if (!alvo)
        FalharGravacao(arquivo, errno);
    std::string destino = alvo;
    std::free(alvo);
    return destino;
}

// Trava de gravação de um arquivo INI, entre processos (flock num arquivo ao
// lado do alvo, que fica lá: apagá-lo abriria uma corrida entre quem espera).
class TTravaDoIni {
public:
    // Missing folders are created so that the lock file can exist before the INI does. Its name
    // comes from destino, already resolved, so different links to one file share one lock.
    TTravaDoIni(const std::string& arquivo, const std::string& destino) {
        const std::filesystem::path alvo(destino);
        std::error_code ec;
        std::filesystem::create_directories(alvo.parent_path(), ec);
        if (ec)
            FalharGravacao(arquivo, ec.value());
        const std::string caminho =
            (alvo.parent_path() / ("." + alvo.filename().string() + ".trava")).string();
        fFd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fFd < 0)
            FalharGravacao(arquivo, errno);
        const auto prazo = std::chrono::steady_clock::now() + EsperaPelaTrava;
        // A blocking flock would ignore the deadline, so it is polled; an EINTR just leads to
        // another try.
        while (::flock(fFd, LOCK_EX | LOCK_NB) != 0) {
            // errno is saved because close may change it. The closes before the throws are done by
            // hand, since the destructor doesn't run when the constructor fails.
            const int erro = errno;
            if (erro != EWOULDBLOCK && erro != EINTR) {
                ::close(fFd);
                FalharGravacao(arquivo, erro);
            }
            if (std::chrono::steady_clock::now() >= prazo) {
                ::close(fFd);
                throw EIniFileError(arquivo,
                                    "outro programa segura a trava " + caminho + " há mais de 5 s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TTravaDoIni() { ::close(fFd); } // fechar solta o flock
    TTravaDoIni(const TTravaDoIni&) = delete;
    TTravaDoIni& operator=(const TTravaDoIni&) = delete;

private:
    int fFd = -1;
};

// Each change is tested against the editor as the earlier ones left it. For a key that exists but
// is empty, SeFaltar skips and SeFaltarOuVazia writes. A throw halfway leaves the editor partly
// changed, which is why Aplicar passes copies.
void AplicarEm(TEditorIni& editor, const std::vector<TAlteracaoIni>& alteracoes,
               const std::string& arquivo) {
    for (const TAlteracaoIni& a : alteracoes) {
        const std::optional<std::string> atual = editor.Ler(a.secao, a.chave);
        if (atual && (a.quando == TQuandoGravar::SeFaltar ||
                      (a.quando == TQuandoGravar::SeFaltarOuVazia && !atual->empty())))
            continue;
        try {
            editor.Gravar(a.secao, a.chave, a.valor);
        } catch (const std::invalid_argument&) {
            throw EIniFileError(arquivo, "valor com quebra de linha");
        }
    }
}

// Reading the mask requires setting it, so it is put back at once. With a mask of 027, a new file
// gets 0640.
mode_t ModoDeArquivoNovo() {
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    return 0666 & ~mascara;
}

} // namespace

// Accepts a whole decimal with optional sign, or hexadecimal after 0x; spaces, leftovers and
// overflow are refused, and valor is then left untouched. "0x" alone is too short for the prefix,
// is read as decimal and fails at the x. "-0x10" fails the same way, because the sign is taken in
// base 10.
bool TryInteiroIni(std::string_view digitos, int32_t& valor) {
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
        return false;
    uint32_t v = 0;
    auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v, base);
    // from_chars stops at the first bad character, so "12a" parses 12 and is refused because the
    // end wasn't reached.
    if (r.ec != std::errc() || r.ptr != digitos.data() + digitos.size())
        return false;
    if (base == 16) {
        valor = static_cast<int32_t>(v); // como no Windows, 0xFFFFFFFF vale -1
        return true;
    }
    // The negative side reaches one further: "-2147483648" is valid, "2147483648" is not. Negating
    // in 64 bits below keeps that extreme from overflowing.
    const uint32_t limite = negativo ? 0x80000000u : 0x7FFFFFFFu;
    if (v > limite)
        return false;
    valor = negativo ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

// fEditor is built from fArquivo, so fArquivo must be declared first in the class. A missing file
// gives an empty editor; an unreadable one throws.
TIniFile::TIniFile(std::string_view nome)
    : fArquivo(ResolverArquivoIni(nome)),
      fEditor(std::make_unique<TEditorIni>(LerArquivoIni(fArquivo))) {}

// Destroying fEditor needs the complete TEditorIni, which EditorIni.h provides here.
TIniFile::~TIniFile() = default;

// padrao stands in for a missing key, not for an empty value. The cut at MaxValorIni applies to
// the stored value, not to padrao.
std::string TIniFile::ReadString(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    std::optional<std::string> v = fEditor->Ler(secao, chave);
    if (!v)
        return padrao;
    if (v->size() > MaxValorIni)
        v->resize(MaxValorIni);
    return *v;
}

// Unlike ReadString, doesn't cut the value and tells a missing key from an empty one.
std::optional<std::string> TIniFile::LerGuardado(const std::string& secao,
                                                 const std::string& chave) const {
    return fEditor->Ler(secao, chave);
}

// A missing key is read as "", which TryInteiroIni refuses, so it ends in padrao just like
// malformed text.
int32_t TIniFile::ReadInteger(const std::string& secao, const std::string& chave,
                              int32_t padrao) const {
    int32_t v = 0;
    return TryInteiroIni(ReadString(secao, chave, ""), v) ? v : padrao;
}

double TIniFile::ReadFloat(const std::string& secao, const std::string& chave,
                           double padrao) const {
    double v = 0;
    return TryStrToFloat(ReadString(secao, chave, ""), v) ? v : padrao;
}

// A batch of one, so a single write gets the same lock and reread as a larger one.
void TIniFile::WriteString(const std::string& secao, const std::string& chave,
                           const std::string& valor) {
    Aplicar({{secao, chave, valor}});
}

// The conditions in alteracoes are judged twice: on the loaded content, to see whether there is
// work, and on the fresh content under the lock. A SeFaltar key that another program has added
// meanwhile is thus kept.
void TIniFile::Aplicar(const std::vector<TAlteracaoIni>& alteracoes) {
    TEditorIni previsto = *fEditor;
    AplicarEm(previsto, alteracoes, fArquivo);
    if (previsto.Conteudo() == fEditor->Conteudo())
        return; // nenhum byte muda: nada a gravar (um arquivo só de leitura não atrapalha)
    const std::string destino = DestinoDaGravacao(fArquivo);
    TTravaDoIni trava(fArquivo, destino);
    // Sob a trava, o arquivo como está agora: o que outro programa gravou desde a
    // nossa leitura fica, e só estas alterações entram.
    TEditorIni atual(LerArquivoIni(fArquivo));
    const std::string antes = atual.Conteudo();
    AplicarEm(atual, alteracoes, fArquivo);
    // Another program may already have written the same values; then the file is left alone and
    // just the memory is updated.
    if (atual.Conteudo() != antes)
        Salvar(destino, atual.Conteudo());
    *fEditor = std::move(atual);
}

void TIniFile::WriteInteger(const std::string& secao, const std::string& chave, int32_t valor) {
    WriteString(secao, chave, IntToStr(valor));
}

void TIniFile::WriteFloat(const std::string& secao, const std::string& chave, double valor) {
    WriteString(secao, chave, FloatToStr(valor));
}

// Expects the lock to be held and destino to be free of links, because rename would replace a link
// instead of its target.
void TIniFile::Salvar(const std::string& destino, const std::string& conteudo) {
    const auto falhar = [this](int codigo) { FalharGravacao(fArquivo, codigo); };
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

    // Created beside the target, since rename doesn't cross file systems. The name is final once
    // mkostemp returns, so temporario copies it afterwards.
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
    // An existing file passes on its permission bits, such as 0640, in place of the 0600 from
    // mkostemp.
    const mode_t modo = existe ? (st.st_mode & 07777) : ModoDeArquivoNovo();
    // Data and mode are settled on the temporary file before the rename, so readers see either the
    // old file or the complete new one.
    if (!EscreverTudo(fd.Fd(), conteudo) || ::fchmod(fd.Fd(), modo) != 0 || ::fsync(fd.Fd()) != 0)
        falhar(errno);
    // O root grava por outros usuários: o arquivo continua de quem era.
    if (existe && ::geteuid() == 0 && ::fchown(fd.Fd(), st.st_uid, st.st_gid) != 0)
        falhar(errno);
    // Closing explicitly lets a late write error stop the save before the old file is replaced.
    if (::close(fd.Soltar()) != 0)
        falhar(errno);
    if (::rename(modelo.c_str(), destino.c_str()) != 0)
        falhar(errno);
    // The temporary name no longer exists, so its removal is called off.
    temporario.ativo = false;
}

} // namespace zelq
