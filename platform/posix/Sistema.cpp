// O que o sistema POSIX responde por si: o texto de um errno, o separador de um
// locale compilado, a pasta de configuração do XDG, o executável e o
// dispositivo de cada nome de porta.
#include "platform/Sistema.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/SeparadorDecimal.h"

#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zelq {

std::string TextoDoSistema(int codigoErrno) {
    char buf[256] = {};
    // A variante GNU pode devolver um texto estático em vez de preencher buf.
    const char* txt = strerror_r(codigoErrno, buf, sizeof buf);
    return txt ? std::string(txt) : std::string(buf);
}

char SeparadorCompilado(const std::string& nome) {
    const locale_t l = ::newlocale(LC_NUMERIC_MASK, nome.c_str(), static_cast<locale_t>(nullptr));
    if (!l)
        return 0;
    const char* ponto = ::nl_langinfo_l(RADIXCHAR, l);
    const char c = ponto && ponto[0] && !ponto[1] ? ponto[0] : 0;
    ::freelocale(l);
    return c;
}

char SeparadorDoSistema() {
    return SeparadorDoLocale(LocaleNumerico([](const char* v) { return std::getenv(v); }));
}

std::string PastaDeConfiguracaoDoUsuario() {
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

std::string NomeDaMaquina() {
    char nome[256] = {};
    if (::gethostname(nome, sizeof nome - 1) != 0)
        return "";
    return nome;
}

std::string CaminhoAbsoluto(const std::string& caminho) {
    if (caminho.empty() || caminho[0] == '/')
        return caminho;
    std::error_code ec;
    const auto atual = std::filesystem::current_path(ec);
    return ec ? caminho : atual.string() + "/" + caminho;
}

const char* SeparadoresDeCaminho() {
    return "/";
}

std::string CaminhoDoExecutavel() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "" : exe.string();
}

std::string PastaDoExecutavel() {
    const std::string exe = CaminhoDoExecutavel();
    return exe.empty() ? "./" : exe.substr(0, exe.rfind('/') + 1);
}

const char* FimDeLinhaDoSistema() {
    return "\n";
}

const char* FormasDePorta() {
    return "COMn, \\\\.\\NOME ou /dev/NOME";
}

const char* ExemplosDePorta() {
    return "COM1, \\\\.\\ttyUSB0, \\\\.\\pts/3...";
}

std::string CaminhoDaPorta(std::string_view porta) {
    if (const int n = NumeroDoCom(porta); n > 0) {
        const std::string link = PastaDeConfiguracao() + "/com" + IntToStr(n);
        std::error_code ec;
        if (std::filesystem::is_symlink(link, ec))
            return link; // open() segue o link até o dispositivo
        return "/dev/ttyS" + IntToStr(n - 1);
    }
    if (const int n = NumeroDoLpt(porta); n > 0)
        return "/dev/lp" + IntToStr(n - 1);
    if (porta.substr(0, 4) == "\\\\.\\")
        return "/dev/" + std::string(porta.substr(4));
    return std::string(porta);
}

} // namespace zelq
