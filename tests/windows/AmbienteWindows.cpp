// O ambiente dos testes no Windows: a pasta temporária é o %APPDATA% (onde mora
// ZELQ\ZELQ.INI), sem Qt e sem os links COMn, que lá não existem.
#include "tests/support/Ambiente.h"

#include "platform/Conversao.h"
#include "platform/win32/Largo.h"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zelq::teste {

namespace {

// Gives the tests their Windows surroundings: a fresh temporary directory, changed environment
// variables and decimal separator, and helpers for files, waits and exception texts. Text is held
// in narrow strings and widened on its way to Win32 or to a filesystem path. TAmbiente points
// APPDATA at its own directory, so the INI helpers work there. The variables and the separator
// belong to the whole process, so overlapping objects must be destroyed in reverse order of
// construction to restore the right values.
std::filesystem::path Rota(const std::string& utf8) {
    return std::filesystem::path(Largo(utf8));
}

std::string Variavel(const std::string& nome, bool& tinha) {
    wchar_t buf[4096];
    const DWORD n = ::GetEnvironmentVariableW(Largo(nome).c_str(), buf, 4096);
    // Zero covers a missing variable; 4096 or more is the size the buffer would have needed, not a
    // length.
    tinha = n > 0 && n < 4096;
    return tinha ? Estreito(std::wstring_view(buf, n)) : std::string();
}

// A null valor deletes the variable, which is how the destructors restore one that did not exist.
void DefinirVariavel(const std::string& nome, const std::string* valor) {
    ::SetEnvironmentVariableW(Largo(nome).c_str(), valor ? Largo(*valor).c_str() : nullptr);
}

} // namespace

TPastaTemporaria::TPastaTemporaria() {
    std::random_device semente;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        const auto pasta = base / (L"zelq-teste-" + std::to_wstring(semente()));
        // False means the directory already exists, so another number is drawn; other failures
        // throw.
        if (std::filesystem::create_directory(pasta)) {
            fCaminho = Estreito(pasta.wstring());
            return;
        }
    }
}

TPastaTemporaria::~TPastaTemporaria() {
    std::error_code ec;
    // Devolve a escrita a tudo antes de apagar (testes deixam arquivos só de leitura).
    for (auto& e : std::filesystem::recursive_directory_iterator(Rota(fCaminho), ec))
        ::SetFileAttributesW(e.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove_all(Rota(fCaminho), ec);
}

TVariavelDeAmbiente::TVariavelDeAmbiente(const char* nome, const std::string& valor) : fNome(nome) {
    // The old value has to be read before the next line overwrites it.
    fAnterior = Variavel(fNome, fTinha);
    DefinirVariavel(fNome, &valor);
}

TVariavelDeAmbiente::~TVariavelDeAmbiente() {
    DefinirVariavel(fNome, fTinha ? &fAnterior : nullptr);
}

TAmbiente::TAmbiente(char separador) : fSeparadorAnterior(DecimalSeparator()) {
    fXdgAnterior = Variavel("APPDATA", fTinhaXdg);
    DefinirVariavel("APPDATA", &fPasta.Caminho());
    SetDecimalSeparator(separador);
}

// This body runs before fPasta is destroyed, so APPDATA has its old value back before the
// directory is removed.
TAmbiente::~TAmbiente() {
    DefinirVariavel("APPDATA", fTinhaXdg ? &fXdgAnterior : nullptr);
    SetDecimalSeparator(fSeparadorAnterior);
}

std::string TAmbiente::ArquivoIni() const {
    return fPasta.Caminho() + "\\ZELQ\\ZELQ.INI";
}

std::string TAmbiente::LerIni() const {
    return LerArquivo(ArquivoIni());
}

void TAmbiente::GravarIni(const std::string& conteudo) const {
    // Opening an ofstream does not create directories, so ZELQ must exist first; repeating the
    // call is harmless.
    std::filesystem::create_directories(Rota(fPasta.Caminho() + "\\ZELQ"));
    GravarArquivo(ArquivoIni(), conteudo);
}

void TAmbiente::LigarCom(int, const std::string&) const {
    throw std::logic_error("no Windows o COMn é do sistema: não há link a ligar");
}

bool EsperarAte(const std::function<bool()>& condicao, int prazoMs) {
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazoMs);
    // The condition is tested before the clock, so it runs at least once even with a prazo of 0.
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > prazo)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void EsperarTiques(int n, int intervaloMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(n * intervaloMs));
}

std::string MensagemDoErro(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string LerArquivo(const std::string& caminho) {
    // Binary mode keeps CR LF as stored, so tests compare exact bytes.
    std::ifstream f(Rota(caminho), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void GravarArquivo(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(Rota(caminho), std::ios::binary | std::ios::trunc);
    f << conteudo;
}

} // namespace zelq::teste
