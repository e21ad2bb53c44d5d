#include "platform/Caminhos.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace zelq {

namespace {
std::optional<std::string> gPastaPrograma;
}

std::string PastaDeConfiguracao() {
    // A regra do XDG: XDG_CONFIG_HOME quando é um caminho absoluto, senão ~/.config.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/zelq";
    std::string casa;
    if (const char* home = std::getenv("HOME"); home && *home) {
        casa = home;
    } else {
        passwd registro{};
        passwd* achado = nullptr;
        char buf[4096];
        if (::getpwuid_r(::getuid(), &registro, buf, sizeof buf, &achado) == 0 && achado)
            casa = achado->pw_dir;
    }
    return casa + "/.config/zelq";
}

std::string ResolverArquivoIni(std::string_view nome) {
    if (nome.find('/') != std::string_view::npos)
        return std::string(nome);
    return PastaDeConfiguracao() + "/" + std::string(nome);
}

std::string PastaDoPrograma() {
    if (gPastaPrograma)
        return *gPastaPrograma;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return exe.parent_path().string() + "/";
}

namespace {

// "COM12" -> 12; 0 quando o nome não é o prefixo seguido só de dígitos (n >= 1).
int NumeroDaPorta(std::string_view nome, std::string_view prefixo) {
    if (nome.size() <= prefixo.size() || !SameText(nome.substr(0, prefixo.size()), prefixo))
        return 0;
    int32_t n = 0;
    const std::string_view digitos = nome.substr(prefixo.size());
    if (digitos.find_first_not_of("0123456789") != std::string_view::npos ||
        !TryStrToInt(digitos, n))
        return 0;
    return n;
}

} // namespace

bool NomeDePortaSerial(std::string_view porta) {
    return (porta.size() >= 3 && SameText(porta.substr(0, 3), "COM")) ||
           porta.substr(0, 4) == "\\\\.\\" || porta.substr(0, 5) == "/dev/";
}

int NumeroDoCom(std::string_view porta) {
    return NumeroDaPorta(porta, "COM");
}

std::string CaminhoDaPorta(std::string_view porta) {
    if (const int n = NumeroDoCom(porta); n > 0) {
        const std::string link = PastaDeConfiguracao() + "/com" + IntToStr(n);
        std::error_code ec;
        if (std::filesystem::is_symlink(link, ec))
            return link; // open() segue o link até o dispositivo
        return "/dev/ttyS" + IntToStr(n - 1);
    }
    if (const int n = NumeroDaPorta(porta, "LPT"); n > 0)
        return "/dev/lp" + IntToStr(n - 1);
    if (porta.substr(0, 4) == "\\\\.\\")
        return "/dev/" + std::string(porta.substr(4));
    return std::string(porta);
}

std::string CaminhoReal(const std::string& caminho) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path real = fs::canonical(caminho, ec);
    if (!ec)
        return real.string();
    const fs::path alvo = fs::read_symlink(caminho, ec);
    if (ec)
        return caminho;
    return alvo.is_absolute() ? alvo.string() : (fs::path(caminho).parent_path() / alvo).string();
}

void DefinirPastaDoPrograma(const std::string& pasta) {
    if (pasta.empty())
        gPastaPrograma.reset();
    else
        gPastaPrograma = pasta.back() == '/' ? pasta : pasta + "/";
}

} // namespace zelq
