/*
 * Reads an INI file whole and replaces it whole, with a lock that keeps cooperating writers apart.
 * A save fills a temporary beside the target, flushes and closes it, then swaps it in, so a
 * failure before the swap leaves the old file as it was. GravarArquivoIni neither takes nor checks
 * the lock: whoever reads, changes and saves must hold a TTravaDoIni across all three. Failures
 * surface as EIniFileError, but a missing file reads as empty.
 */
#include "platform/ArquivoIni.h"

#include "platform/Erros.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace zelq {

namespace {

constexpr auto EsperaPelaTrava = std::chrono::seconds(5);

// Handle que se fecha sozinho em todo caminho.
class THandle {
public:
    explicit THandle(HANDLE h) : fH(h) {}
    ~THandle() {
        if (fH != INVALID_HANDLE_VALUE)
            ::CloseHandle(fH);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE H() const { return fH; }
    // Unlike the destructor, reports whether the close worked; the handle is forgotten first, so
    // the destructor can't close it again.
    bool Fechar() {
        const HANDLE h = fH;
        fH = INVALID_HANDLE_VALUE;
        return ::CloseHandle(h) != 0;
    }

private:
    HANDLE fH;
};

std::string Motivo(DWORD codigo) {
    return TextoDoSistema(static_cast<int>(codigo));
}

[[noreturn]] void FalharGravacao(const std::string& arquivo, DWORD codigo) {
    throw EIniFileError(arquivo, Motivo(codigo));
}

std::wstring PastaDe(const std::wstring& caminho) {
    const size_t barra = caminho.find_last_of(L"\\/");
    return barra == std::wstring::npos ? L"." : caminho.substr(0, barra);
}

std::wstring NomeDe(const std::wstring& caminho) {
    const size_t barra = caminho.find_last_of(L"\\/");
    return barra == std::wstring::npos ? caminho : caminho.substr(barra + 1);
}

// A pasta e as de cima, como o mkdir -p.
void CriarPastas(const std::wstring& pasta) {
    if (pasta.empty() || ::CreateDirectoryW(pasta.c_str(), nullptr) ||
        ::GetLastError() == ERROR_ALREADY_EXISTS)
        return;
    // CreateDirectoryW makes one level only: for C:\a\b with a missing, the parent is made first
    // and b is tried again. Failure isn't reported here; opening a file in that folder then fails
    // and reports it.
    const std::wstring acima = PastaDe(pasta);
    if (acima != pasta && acima != L".") {
        CriarPastas(acima);
        ::CreateDirectoryW(pasta.c_str(), nullptr);
    }
}

} // namespace

std::string LerArquivoIni(const std::string& caminho) {
    const std::wstring nome = Largo(caminho);
    const DWORD atributos = ::GetFileAttributesW(nome.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) {
        const DWORD erro = ::GetLastError();
        if (erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND)
            return {};
        throw EIniFileError::Leitura(caminho, Motivo(erro));
    }
    // Tested here because CreateFileW would refuse a folder with a less telling access-denied
    // error.
    if (atributos & FILE_ATTRIBUTE_DIRECTORY)
        throw EIniFileError::Leitura(caminho, Motivo(ERROR_DIRECTORY));
    // Sharing delete as well lets a writer swap the file while it is being read.
    THandle h(::CreateFileW(nome.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.H() == INVALID_HANDLE_VALUE)
        throw EIniFileError::Leitura(caminho, Motivo(::GetLastError()));
    std::string conteudo;
    char buf[8192];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.H(), buf, sizeof buf, &n, nullptr))
            throw EIniFileError::Leitura(caminho, Motivo(::GetLastError()));
        if (n == 0)
            return conteudo;
        conteudo.append(buf, n);
    }
}

std::string DestinoDaGravacao(const std::string& arquivo) {
    return arquivo;
}

TTravaDoIni::TTravaDoIni(const std::string& arquivo, const std::string& destino) {
    const std::wstring alvo = Largo(destino);
    CriarPastas(PastaDe(alvo));
    // The lock lives in its own file because saving replaces the INI: a lock on the INI itself
    // would stay with the old file.
    const std::wstring caminho = PastaDe(alvo) + L"\\." + NomeDe(alvo) + L".trava";
    HANDLE h = ::CreateFileW(caminho.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        FalharGravacao(arquivo, ::GetLastError());
    const auto prazo = std::chrono::steady_clock::now() + EsperaPelaTrava;
    for (;;) {
        OVERLAPPED inicio{};
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &inicio))
            break;
        // Saved before CloseHandle can overwrite it. A held lock is retried every 10 ms until the
        // deadline; other errors end the wait at once.
        const DWORD erro = ::GetLastError();
        // A destructor does not run when its constructor throws, so the failure paths close h by
        // hand.
        if (erro != ERROR_LOCK_VIOLATION && erro != ERROR_IO_PENDING) {
            ::CloseHandle(h);
            FalharGravacao(arquivo, erro);
        }
        if (std::chrono::steady_clock::now() >= prazo) {
            ::CloseHandle(h);
            throw EIniFileError(arquivo, "outro programa segura a trava " + Estreito(caminho) +
                                             " há mais de 5 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    fNativo = reinterpret_cast<intptr_t>(h);
}

TTravaDoIni::~TTravaDoIni() {
    // Fechar o handle solta a trava.
    ::CloseHandle(reinterpret_cast<HANDLE>(fNativo));
}

void GravarArquivoIni(const std::string& arquivo, const std::string& destino,
                      const std::string& conteudo) {
    const std::wstring alvo = Largo(destino);
    const DWORD atributos = ::GetFileAttributesW(alvo.c_str());
    const bool existe = atributos != INVALID_FILE_ATTRIBUTES;
    // Um arquivo somente leitura fica como está: a troca o substituiria sem perguntar.
    if (existe && (atributos & FILE_ATTRIBUTE_READONLY))
        FalharGravacao(arquivo, ERROR_ACCESS_DENIED);
    CriarPastas(PastaDe(alvo));
    // Same folder as the target, so the swap is a rename within one volume; the process id keeps
    // two running programs from sharing the name.
    const std::wstring temporario = PastaDe(alvo) + L"\\." + NomeDe(alvo) + L"." +
                                    std::to_wstring(::GetCurrentProcessId()) + L".novo";
    // Declared before the block that opens the file: on an exception the handle closes first, and
    // only then can the temporary be deleted.
    struct TApagarTemporario {
        const std::wstring& caminho;
        bool ativo = true;
        ~TApagarTemporario() {
            if (ativo)
                ::DeleteFileW(caminho.c_str());
        }
    } apagar{temporario};
    {
        THandle h(::CreateFileW(temporario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h.H() == INVALID_HANDLE_VALUE)
            FalharGravacao(arquivo, ::GetLastError());
        size_t feito = 0;
        while (feito < conteudo.size()) {
            DWORD n = 0;
            if (!::WriteFile(h.H(), conteudo.data() + feito,
                             static_cast<DWORD>(conteudo.size() - feito), &n, nullptr))
                FalharGravacao(arquivo, ::GetLastError());
            feito += n;
        }
        // The data must reach the disk before the swap, and the handle, opened without sharing,
        // must be closed for the rename to work. Closing here also catches an error the destructor
        // would drop.
        if (!::FlushFileBuffers(h.H()) || !h.Fechar())
            FalharGravacao(arquivo, ::GetLastError());
    }
    // A troca de uma vez: quem lê vê o arquivo antigo ou o novo, nunca meio.
    const bool trocou =
        (existe && ::ReplaceFileW(alvo.c_str(), temporario.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
        ::MoveFileExW(temporario.c_str(), alvo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // ReplaceFileW needs an existing target and is skipped on a first save; MoveFileExW covers
    // that case and a failed replace.
    if (!trocou)
        FalharGravacao(arquivo, ::GetLastError());
    apagar.ativo = false;
}

} // namespace zelq
