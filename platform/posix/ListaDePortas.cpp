#include "platform/ListaDePortas.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelq {

namespace {

namespace fs = std::filesystem;

std::string LerTexto(const fs::path& caminho) {
    std::ifstream f(caminho);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// As portas de pares (chave, porta), na ordem das chaves.
template <class Chave>
std::vector<TPortaListada> EmOrdem(std::vector<std::pair<Chave, TPortaListada>> pares) {
    std::sort(pares.begin(), pares.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TPortaListada> portas;
    for (auto& p : pares)
        portas.push_back(std::move(p.second));
    return portas;
}

// Links comN da pasta de configuração, em ordem de número.
std::vector<TPortaListada> Links() {
    std::vector<std::pair<int32_t, TPortaListada>> achados;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PastaDeConfiguracao(), ec)) {
        const std::string nome = e.path().filename().string();
        // Só "com" em minúsculas: é o nome que o ZELQ cria e procura.
        const int n = nome.compare(0, 3, "com") == 0 ? NumeroDoCom(nome) : 0;
        std::error_code ecLink;
        if (n <= 0 || !fs::is_symlink(e.path(), ecLink))
            continue;
        TPortaListada p;
        p.porta = "COM" + IntToStr(n);
        // Um link quebrado aparece com o alvo que aponta: é isso que o operador conserta.
        p.dispositivo = CaminhoReal(e.path().string());
        p.descricao =
            "link " + e.path().string() + " → " + fs::read_symlink(e.path(), ecLink).string();
        achados.emplace_back(n, p);
    }
    return EmOrdem(std::move(achados));
}

// Nome estável em /dev/serial/by-id que leva ao dispositivo, ou vazio.
std::string NomeEstavel(const std::string& dispositivo) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev/serial/by-id", ec))
        if (CaminhoReal(e.path().string()) == dispositivo)
            return "serial/by-id/" + e.path().filename().string();
    return {};
}

// Um atributo do sysfs, sem o fim de linha.
std::string Atributo(const fs::path& pasta, const char* nome) {
    return Trim(LerTexto(pasta / nome));
}

// "ttyS10" -> ("ttyS", 10): ttyS2 vem antes de ttyS10.
std::pair<std::string, int64_t> ChaveDeOrdem(const std::string& nome) {
    const size_t digitos = nome.find_last_not_of("0123456789") + 1;
    int32_t n = -1;
    if (digitos < nome.size())
        TryStrToInt(std::string_view(nome).substr(digitos), n);
    return {nome.substr(0, digitos), n};
}

// O que o sysfs diz do aparelho USB por trás de um tty: subindo a partir do
// dispositivo até a pasta com idVendor e idProduct.
void FatosDoUsb(fs::path pasta, TPortaListada& p) {
    std::error_code ec;
    for (int nivel = 0; nivel < 6 && !pasta.empty() && pasta != pasta.root_path(); ++nivel) {
        if (fs::exists(pasta / "idVendor", ec) && fs::exists(pasta / "idProduct", ec)) {
            p.vid = LowerCase(Atributo(pasta, "idVendor"));
            p.pid = LowerCase(Atributo(pasta, "idProduct"));
            p.descricao = Atributo(pasta, "product");
            p.fabricante = Atributo(pasta, "manufacturer");
            p.serie = Atributo(pasta, "serial");
            return;
        }
        pasta = pasta.parent_path();
    }
}

} // namespace

std::vector<TPortaListada> PortasDoSysfs(const std::string& sys, const std::string& dev,
                                         const std::vector<std::string>& consoles) {
    std::vector<std::pair<std::pair<std::string, int64_t>, TPortaListada>> achadas;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(sys) / "class" / "tty", ec)) {
        const std::string nome = e.path().filename().string();
        std::error_code ecDisp;
        // Sem "device" é um terminal virtual (tty1, ptmx, console): não é porta.
        const fs::path aparelho = fs::canonical(e.path() / "device", ecDisp);
        if (ecDisp)
            continue;
        TPortaListada p;
        p.dispositivo = dev + "/" + nome;
        if (EConsoleDoSistema(p.dispositivo, consoles) ||
            MarcadorSemHardware(nome, LerTexto(e.path() / "type")))
            continue;
        p.porta = "\\\\.\\" + nome;
        FatosDoUsb(aparelho, p);
        achadas.emplace_back(ChaveDeOrdem(nome), std::move(p));
    }
    return EmOrdem(std::move(achadas));
}

TPortaListada AparelhoUsbDoTty(const std::string& dispositivo) {
    TPortaListada p;
    std::error_code ec;
    const fs::path aparelho =
        fs::canonical(fs::path("/sys/class/tty") / fs::path(dispositivo).filename() / "device", ec);
    if (!ec)
        FatosDoUsb(aparelho, p);
    return p;
}

bool MarcadorSemHardware(std::string_view nome, std::string_view tipo) {
    return nome.substr(0, 4) == "ttyS" && Trim(tipo) == "0";
}

std::string IdUsb(unsigned valor) {
    const char bytes[] = {static_cast<char>(valor >> 8), static_cast<char>(valor)};
    return BytesEmHex(std::string_view(bytes, 2), "");
}

std::vector<TPortaListada> ListarPortas() {
    std::vector<TPortaListada> portas = Links();
    for (TPortaListada& p : PortasDoSysfs("/sys", "/dev", DispositivosDeConsole())) {
        portas.push_back(p);
        // Um adaptador USB também pelo nome que sobrevive a trocá-lo de entrada.
        if (const std::string estavel = NomeEstavel(CaminhoReal(p.dispositivo)); !estavel.empty()) {
            p.porta = "\\\\.\\" + estavel;
            portas.push_back(std::move(p));
        }
    }
    return portas;
}

} // namespace zelq
