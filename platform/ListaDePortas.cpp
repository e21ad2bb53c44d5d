/*
 * Builds the list of serial ports from two sources: the comN symbolic links in the configuration
 * folder and then the ports Qt enumerates. Links come first, sorted by number. System consoles and
 * UARTs without hardware are dropped from the enumerated ports before any entry is built. A device
 * that also has a name under /dev/serial/by-id gets a second entry carrying that name.
 */
#include "platform/ListaDePortas.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelq {

namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives empty text instead of an error.
std::string LerTexto(const fs::path& caminho) {
    std::ifstream f(caminho);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Links comN da pasta de configuração, em ordem de número.
std::vector<TPortaListada> Links() {
    // The number travels beside each entry because sorting by text would put COM10 before COM2.
    std::vector<std::pair<int32_t, TPortaListada>> achados;
    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(PastaDeConfiguracao(), ec)) {
        const std::string nome = e.path().filename().string();
        // Só "com" em minúsculas: é o nome que o ZELQ cria e procura.
        const int n = nome.compare(0, 3, "com") == 0 ? NumeroDoCom(nome) : 0;
        std::error_code ecLink;
        // is_symlink looks at the link itself, so a dangling link passes while a regular file
        // named com3 does not.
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
    std::sort(achados.begin(), achados.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TPortaListada> links;
    for (auto& a : achados)
        links.push_back(std::move(a.second));
    return links;
}

// Nome estável em /dev/serial/by-id que leva ao dispositivo, ou vazio.
std::string NomeEstavel(const std::string& dispositivo) {
    // Without /dev/serial/by-id the loop has nothing to visit and the result is empty. The
    // comparison is textual, so the caller passes an already resolved path.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev/serial/by-id", ec))
        if (CaminhoReal(e.path().string()) == dispositivo)
            return "serial/by-id/" + e.path().filename().string();
    return {};
}

} // namespace

bool MarcadorSemHardware(std::string_view nome, std::string_view tipo) {
    // Trim is needed because sysfs ends the value with a newline. Empty text is not "0", so a port
    // whose type could not be read stays listed.
    return nome.substr(0, 4) == "ttyS" && Trim(tipo) == "0";
}

std::string IdUsb(unsigned valor) {
    // High byte first: 0x0403 becomes the bytes 04 and 03, and always taking two bytes keeps the
    // leading zero.
    const char bytes[] = {static_cast<char>(valor >> 8), static_cast<char>(valor)};
    return BytesEmHex(std::string_view(bytes, 2), "");
}

std::vector<TPortaListada> ListarPortas() {
    std::vector<TPortaListada> portas = Links();
    const auto consoles = DispositivosDeConsole();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const std::string nome = info.portName().toStdString();
        if (EConsoleDoSistema(info.systemLocation().toStdString(), consoles) ||
            MarcadorSemHardware(nome, LerTexto(fs::path("/sys/class/tty") / nome / "type")))
            continue;
        TPortaListada p;
        p.dispositivo = info.systemLocation().toStdString();
        // "/dev/ttyUSB0" loses its five-character prefix and becomes "\\.\ttyUSB0"; a location
        // outside /dev/ is kept whole.
        p.porta = p.dispositivo.rfind("/dev/", 0) == 0 ? "\\\\.\\" + p.dispositivo.substr(5)
                                                       : p.dispositivo;
        p.descricao = info.description().toStdString();
        p.fabricante = info.manufacturer().toStdString();
        p.serie = info.serialNumber().toStdString();
        if (info.hasVendorIdentifier())
            p.vid = IdUsb(info.vendorIdentifier());
        if (info.hasProductIdentifier())
            p.pid = IdUsb(info.productIdentifier());
        portas.push_back(p);
        // Um adaptador USB também pelo nome que sobrevive a trocá-lo de entrada.
        if (const std::string estavel = NomeEstavel(CaminhoReal(p.dispositivo)); !estavel.empty()) {
            // The first entry is already stored as a copy, so changing p here yields a second one
            // that differs only in porta.
            p.porta = "\\\\.\\" + estavel;
            portas.push_back(p);
        }
    }
    return portas;
}

} // namespace zelq
