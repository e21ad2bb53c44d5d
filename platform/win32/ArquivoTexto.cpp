/*
 * Writes bytes to a file, a device or the process's stderr through a native handle kept as an
 * integer, where -1 means closed. fDono says whether the object owns the handle, and so whether it
 * may close it. Failed opens, writes and closes throw EInOutError with the system code and the
 * path, but the destructor drops a close error, so call Fechar to learn of one.
 */
#include "platform/ArquivoTexto.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/win32/Largo.h"

#include <windows.h>

namespace zelq {

namespace {

[[noreturn]] void FalhaES(DWORD codigo, const std::string& caminho) {
    const int c = static_cast<int>(codigo);
    throw EInOutError(c,
                      "I/O error " + IntToStr(c) + ": " + TextoDoSistema(c) + " (" + caminho + ")");
}

HANDLE Handle(intptr_t nativo) {
    return reinterpret_cast<HANDLE>(nativo);
}

} // namespace

TArquivoTexto::TArquivoTexto(const std::string& caminho, bool anexar) : fCaminho(caminho) {
    // Um dispositivo (\\.\LPT1) só se abre se existe: nunca vira um arquivo criado.
    const bool dispositivo = caminho.rfind("\\\\.\\", 0) == 0;
    // For a plain file, appending creates a missing one and keeps an existing one; otherwise an
    // existing file is emptied.
    const DWORD criar = dispositivo ? OPEN_EXISTING : (anexar ? OPEN_ALWAYS : CREATE_ALWAYS);
    HANDLE h = ::CreateFileW(Largo(caminho).c_str(), anexar ? FILE_APPEND_DATA : GENERIC_WRITE,
                             FILE_SHARE_READ, nullptr, criar, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        FalhaES(::GetLastError(), fCaminho);
    fNativo = reinterpret_cast<intptr_t>(h);
}

TArquivoTexto::TArquivoTexto(TDoProcesso)
    : fCaminho("saída de erro"),
      fNativo(reinterpret_cast<intptr_t>(::GetStdHandle(STD_ERROR_HANDLE))), fDono(false) {}

TArquivoTexto TArquivoTexto::SaidaDeErro() {
    return TArquivoTexto(TDoProcesso{});
}

TArquivoTexto::~TArquivoTexto() {
    if (fDono && fNativo != -1)
        ::CloseHandle(Handle(fNativo));
}

void TArquivoTexto::Escrever(const std::string& bytes) {
    size_t feito = 0;
    while (feito < bytes.size()) {
        DWORD n = 0;
        // A write may take only part, so the loop goes on from feito; zero bytes counts as
        // failure, or it would never end.
        if (!::WriteFile(Handle(fNativo), bytes.data() + feito,
                         static_cast<DWORD>(bytes.size() - feito), &n, nullptr) ||
            n == 0)
            FalhaES(::GetLastError(), fCaminho);
        feito += n;
    }
}

void TArquivoTexto::Fechar() {
    // Cleared before the close, so the destructor cannot close it twice, even when this throws.
    const intptr_t h = fNativo;
    fNativo = -1;
    if (fDono && h != -1 && !::CloseHandle(Handle(h)))
        FalhaES(::GetLastError(), fCaminho);
}

bool ArquivoExiste(const std::string& caminho) {
    const DWORD a = ::GetFileAttributesW(Largo(caminho).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void ApagarArquivo(const std::string& caminho) {
    ::DeleteFileW(Largo(caminho).c_str());
}

} // namespace zelq
