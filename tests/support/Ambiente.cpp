/*
 * Gives a test its own settings folder and decimal separator, plus helpers that wait on Qt events
 * and move raw file bytes. The environment variables and the separator belong to the whole
 * process, so the constructors save the old value and the destructors put it back; objects that
 * change the same one must be destroyed in reverse order of creation. Waiting happens in the
 * calling thread, which runs the event loop itself inside EsperarAte.
 */
#include "tests/support/Ambiente.h"

#include "platform/Conversao.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zelq::teste {

TPastaTemporaria::TPastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "zelq-teste-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer; the path is copied
    // out before modelo goes away.
    fCaminho = mkdtemp(modelo.data());
}

TPastaTemporaria::~TPastaTemporaria() {
    std::error_code ec;
    // Devolve a escrita a tudo antes de apagar (testes deixam pastas só de leitura).
    for (auto& e : std::filesystem::recursive_directory_iterator(fCaminho, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // The recursive walk visits what is inside the folder but not the folder itself.
    std::filesystem::permissions(fCaminho, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(fCaminho, ec);
}

TVariavelDeAmbiente::TVariavelDeAmbiente(const char* nome, const std::string& valor) : fNome(nome) {
    const char* atual = std::getenv(nome);
    // Tells an unset variable from an empty one, so the destructor knows whether to restore or to
    // unset.
    fTinha = atual != nullptr;
    if (atual)
        fAnterior = atual;
    setenv(nome, valor.c_str(), 1);
}

TVariavelDeAmbiente::~TVariavelDeAmbiente() {
    if (fTinha)
        setenv(fNome.c_str(), fAnterior.c_str(), 1);
    else
        unsetenv(fNome.c_str());
}

TAmbiente::TAmbiente(char separador) : fSeparadorAnterior(DecimalSeparator()) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fTinhaXdg = xdg != nullptr;
    if (xdg)
        fXdgAnterior = xdg;
    setenv("XDG_CONFIG_HOME", fPasta.Caminho().c_str(), 1);
    SetDecimalSeparator(separador);
}

// This body runs before fPasta is destroyed, so the variable stops naming the folder before the
// folder is deleted.
TAmbiente::~TAmbiente() {
    if (fTinhaXdg)
        setenv("XDG_CONFIG_HOME", fXdgAnterior.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    SetDecimalSeparator(fSeparadorAnterior);
}

std::string TAmbiente::ArquivoIni() const {
    return fPasta.Caminho() + "/zelq/ZELQ.INI";
}

std::string TAmbiente::LerIni() const {
    return LerArquivo(ArquivoIni());
}

void TAmbiente::GravarIni(const std::string& conteudo) const {
    std::filesystem::create_directories(fPasta.Caminho() + "/zelq");
    GravarArquivo(ArquivoIni(), conteudo);
}

void TAmbiente::LigarCom(int n, const std::string& dispositivo) const {
    const std::string link = fPasta.Caminho() + "/zelq/com" + std::to_string(n);
    std::filesystem::create_directories(fPasta.Caminho() + "/zelq");
    // create_symlink fails when the name already exists; removing an absent link is no error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(dispositivo, link);
}

bool EsperarAte(const std::function<bool()>& condicao, int prazoMs) {
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazoMs);
    // Checked ahead of the deadline, so the condition runs at least once even with a prazoMs of 0.
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > prazo)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void EsperarTiques(int n, int intervaloMs) {
    QTimer referencia;
    int tiques = 0;
    QObject::connect(&referencia, &QTimer::timeout, [&] { ++tiques; });
    referencia.start(intervaloMs);
    // Generoso: só para não travar se o laço de eventos parou de vez.
    EsperarAte([&] { return tiques >= n; }, 60000);
}

std::string MensagemDoErro(const std::function<void()>& f) {
    // Just exceptions derived from std::exception are turned into text; others go on to the
    // caller.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

std::string LerArquivo(const std::string& caminho) {
    // Binary mode keeps CR and LF as they are, which the byte comparisons in the tests need.
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void GravarArquivo(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f << conteudo;
}

} // namespace zelq::teste
