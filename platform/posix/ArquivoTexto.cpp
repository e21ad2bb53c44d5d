/*
 * Writes raw bytes to a file, a device or the process's stderr through an unbuffered descriptor,
 * and turns system errors into EInOutError. fDono tells whether the object may close fNativo.
 */
#include "platform/ArquivoTexto.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zelq {

namespace {

[[noreturn]] void FalhaES(int codigo, const std::string& caminho) {
    throw EInOutError(codigo, "I/O error " + IntToStr(codigo) + ": " + TextoDoSistema(codigo) +
                                  " (" + caminho + ")");
}

} // namespace

TArquivoTexto::TArquivoTexto(const std::string& caminho, bool anexar) : fCaminho(caminho) {
    // Em /dev só se abre o que existe: uma impressora ausente (/dev/lp0) não pode
    // virar um arquivo comum criado ali, nem pelo root.
    const bool dispositivo = caminho.rfind("/dev/", 0) == 0;
    // Outside /dev the file is created if missing, and emptied unless anexar is set; under /dev
    // neither flag is used.
    const int modo = O_WRONLY | O_CLOEXEC | (dispositivo ? 0 : O_CREAT) |
                     (anexar ? O_APPEND : (dispositivo ? 0 : O_TRUNC));
    const int fd = ::open(caminho.c_str(), modo, 0666);
    if (fd < 0)
        FalhaES(errno, fCaminho);
    fNativo = fd;
}

// With fDono false, neither Fechar nor the destructor closes stderr for the rest of the process.
TArquivoTexto::TArquivoTexto(TDoProcesso)
    : fCaminho("saída de erro"), fNativo(STDERR_FILENO), fDono(false) {}

TArquivoTexto TArquivoTexto::SaidaDeErro() {
    return TArquivoTexto(TDoProcesso{});
}

TArquivoTexto::~TArquivoTexto() {
    if (fDono && fNativo >= 0)
        ::close(static_cast<int>(fNativo));
}

void TArquivoTexto::Escrever(const std::string& bytes) {
    size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n =
            ::write(static_cast<int>(fNativo), bytes.data() + feito, bytes.size() - feito);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so it is reported as EIO instead of looping
        // forever.
        if (n <= 0)
            FalhaES(n < 0 ? errno : EIO, fCaminho);
        feito += static_cast<size_t>(n);
    }
}

// The destructor ignores close errors, so call this to learn of them. fNativo is cleared first, so
// a throw here can't lead to a second close.
void TArquivoTexto::Fechar() {
    const int fd = static_cast<int>(fNativo);
    fNativo = -1;
    if (fDono && fd >= 0 && ::close(fd) != 0 && errno != EINTR)
        FalhaES(errno, fCaminho);
}

// stat follows links: a broken link counts as absent, a device as present, a directory as no file.
bool ArquivoExiste(const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void ApagarArquivo(const std::string& caminho) {
    ::unlink(caminho.c_str());
}

} // namespace zelq
