#include "platform/Caminhos.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

#include "platform/Sistema.h"

#include <filesystem>
#include <optional>

namespace zelq {

namespace {
std::optional<std::string> gPastaPrograma;
// Definido no começo do main, antes de qualquer thread.
std::optional<std::string> gArquivoDeConfiguracao;
} // namespace

std::string PastaDeConfiguracao() {
    if (!gArquivoDeConfiguracao)
        return PastaDeConfiguracaoDoUsuario();
    const std::string& arquivo = *gArquivoDeConfiguracao;
    return arquivo.substr(0, arquivo.find_last_of(SeparadoresDeCaminho()));
}

std::string ArquivoDeConfiguracao() {
    return gArquivoDeConfiguracao ? *gArquivoDeConfiguracao : ResolverArquivoIni("ZELQ.INI");
}

void DefinirArquivoDeConfiguracao(const std::string& arquivo) {
    if (arquivo.empty()) {
        gArquivoDeConfiguracao.reset();
        return;
    }
    // Absoluto já: o serviço do Windows começa em System32, e a pasta atual de quem
    // chamou não é a de quem lê o arquivo depois.
    gArquivoDeConfiguracao = CaminhoAbsoluto(arquivo);
}

std::string PastaDoPrograma() {
    return gPastaPrograma ? *gPastaPrograma : PastaDoExecutavel();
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

bool ComSemNumero(std::string_view porta) {
    return porta.size() >= 3 && SameText(porta.substr(0, 3), "COM") && NumeroDoCom(porta) <= 0;
}

int NumeroDoCom(std::string_view porta) {
    return NumeroDaPorta(porta, "COM");
}

int NumeroDoLpt(std::string_view porta) {
    return NumeroDaPorta(porta, "LPT");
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
        gPastaPrograma = pasta.back() == '/' || pasta.back() == '\\' ? pasta : pasta + "/";
}

} // namespace zelq
