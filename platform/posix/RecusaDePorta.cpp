/*
 * Builds the explanation that follows a port-opening error: where the name led and what the
 * operator can do about it. ExplicarRecusa and ExplicarConsole gather facts from the system into a
 * TFatosDaRecusa, and the Complemento functions turn those facts into text. Group, owners and
 * brltty are looked up just for the errno values whose text uses them, so the conditions in
 * ExplicarRecusa and the switch in ComplementoDaRecusa have to change together.
 */
#include "platform/RecusaDePorta.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Texto.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace zelq {

namespace {

namespace fs = std::filesystem;

// Two owners come out as "ModemManager (pid 812), cat (pid 901)"; an empty list gives an empty
// string.
std::string Donos(const std::vector<TDonoDaPorta>& donos) {
    std::string texto;
    for (const auto& d : donos)
        texto += (texto.empty() ? "" : ", ") + d.programa + " (pid " + IntToStr(d.pid) + ")";
    return texto;
}

// Falls back to the group's number when no entry is found or it doesn't fit in buf. Empty means
// stat failed, and ComplementoDaRecusa then suggests dialout.
std::string GrupoDe(const std::string& caminho) {
    struct stat st {};
    if (::stat(caminho.c_str(), &st) != 0)
        return {};
    struct group g {};
    struct group* achado = nullptr;
    char buf[1024];
    if (::getgrgid_r(st.st_gid, &g, buf, sizeof buf, &achado) != 0 || !achado)
        return IntToStr(st.st_gid);
    // gr_name points into buf, so it has to be copied into the returned string before buf goes
    // away.
    return achado->gr_name;
}

// When this holds, the messages show both name and device, as in "COM3 → /dev/ttyUSB0", and can
// suggest creating a link for the name.
bool NomeComN(const TFatosDaRecusa& f) {
    return NumeroDoCom(f.nome) > 0 && f.caminho.find("/dev/") == 0;
}

std::string OndeFoi(const TFatosDaRecusa& f) {
    return " (" + (NomeComN(f) ? f.nome + " → " + f.caminho : f.caminho) + ")";
}

// For COM3 the link is named com3: the port listing accepts the prefix "com" in lowercase only.
std::string ComoLigarUmCom(const TFatosDaRecusa& f) {
    return "\"ln -s /dev/ttyUSB0 " + f.pastaDeConfiguracao + "/" + LowerCase(f.nome) + "\"";
}

} // namespace

std::string ComplementoDoConsole(const TFatosDaRecusa& f) {
    std::string texto = OndeFoi(f) + ". Esta porta é o console do sistema e nunca é aberta como "
                                     "balança: ligue a balança em outra porta";
    if (NomeComN(f))
        texto += ", ou aponte o " + f.nome + " para o adaptador com " + ComoLigarUmCom(f);
    return texto + ". \"zelq-ler --portas\" lista as portas desta máquina.";
}

// An errno outside the switch yields just the part from OndeFoi, such as " (/dev/ttyS0)", with no
// advice.
std::string ComplementoDaRecusa(int codigoErrno, const TFatosDaRecusa& f) {
    const bool comN = NomeComN(f);
    std::string texto = OndeFoi(f);
    switch (codigoErrno) {
    case EACCES:
    case EPERM: {
        const std::string grupo = f.grupo.empty() ? "dialout" : f.grupo;
        texto += ". Sem permissão na porta: ponha o usuário no grupo " + grupo +
                 " com \"sudo usermod -aG " + grupo +
                 " $USER\" e entre de novo na sessão (saia e entre, ou reinicie).";
        break;
    }
    case EBUSY:
        texto += ". A porta está em uso";
        if (!f.donos.empty())
            texto += " por " + Donos(f.donos);
        texto += ".";
        for (const auto& d : f.donos)
            if (d.programa == "ModemManager") {
                texto += " O ModemManager abre adaptadores USB-serial novos procurando "
                         "modems: pare-o com \"sudo systemctl stop ModemManager\" ou faça-o "
                         "ignorar o adaptador (regra udev com ENV{ID_MM_DEVICE_IGNORE}=\"1\").";
                // One hint is enough, even if ModemManager is listed under several pids.
                break;
            }
        break;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        if (!f.link.empty()) {
            // O link está lá; o que sumiu foi o dispositivo (o adaptador retirado).
            texto += ". O link " + f.link + " leva a " + f.caminho +
                     ", que não existe: ligue o adaptador de novo e ative a leitura (uma "
                     "leitura que já estava ativa reabre a porta sozinha).";
        } else {
            texto += ". O dispositivo não existe";
            if (comN)
                texto += "; para que " + f.nome + " leve a um adaptador USB: " + ComoLigarUmCom(f);
            texto += ". \"zelq-ler --portas\" lista as portas desta máquina.";
        }
        // Placed after both branches, so a broken link and a missing device get the brltty notice
        // alike. The notice is empty when brltty isn't installed.
        if (f.caminho.find("/ttyUSB") != std::string::npos)
            texto += AvisoDoBrltty(f.brltty);
        break;
    default:
        break;
    }
    return texto;
}

TFatosDoBrltty FatosDoBrltty() {
    TFatosDoBrltty f;
    std::error_code ec;
    for (const char* regra :
         {"/usr/lib/udev/rules.d/85-brltty.rules", "/lib/udev/rules.d/85-brltty.rules",
          "/etc/udev/rules.d/85-brltty.rules"})
        if (fs::exists(regra, ec)) {
            f.instalado = true;
            f.regra = regra;
            break;
        }
    // A binary alone also counts as installed, so instalado can be true with regra empty;
    // AvisoDoBrltty then names the bare rule file.
    for (const char* programa : {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty"})
        f.instalado = f.instalado || fs::exists(programa, ec);
    return f;
}

std::string AvisoDoBrltty(const TFatosDoBrltty& f) {
    if (!f.instalado)
        return {};
    std::string texto =
        " O brltty (leitor de tela braile) está instalado e toma para si os adaptadores "
        "USB-serial CH340 (1a86:7523) e CP210x (10c4:ea60): a porta some segundos depois de "
        "ligada. Se ninguém usa uma linha braile nesta máquina, remova-o com \"sudo apt "
        "remove brltty\"; senão, desative na regra udev dele ";
    texto += f.regra.empty() ? "(85-brltty.rules)" : "(" + f.regra + ")";
    return texto + " a linha do ID do adaptador e religue-o.";
}

// Finds who has the file open by comparing the links in /proc/PID/fd with its path. Processes
// whose fd folder can't be read, such as another user's when not running as root, are passed over,
// so an empty list doesn't prove that the port is free.
std::vector<TDonoDaPorta> DonosDoArquivo(const std::string& caminho) {
    std::vector<TDonoDaPorta> donos;
    std::error_code ec;
    // The links in /proc hold resolved paths, so a path that goes through a symlink would match
    // nothing unless resolved first.
    const fs::path alvo = fs::canonical(caminho, ec);
    if (ec)
        return donos;
    const int eu = static_cast<int>(::getpid());
    for (const auto& processo : fs::directory_iterator("/proc", ec)) {
        int32_t pid = 0;
        // Entries that aren't numbers aren't processes, and the program's own pid is skipped so
        // that it doesn't name itself as the one in the way.
        if (!TryStrToInt(processo.path().filename().string(), pid) || pid <= 0 || pid == eu)
            continue;
        std::error_code ecFd;
        for (const auto& fd : fs::directory_iterator(processo.path() / "fd", ecFd)) {
            std::error_code ecLink;
            if (fs::read_symlink(fd.path(), ecLink) != alvo)
                continue;
            std::string programa;
            std::ifstream(processo.path() / "comm") >> programa;
            donos.push_back({programa, pid});
            // A process with two descriptors on the port is listed once.
            break;
        }
    }
    return donos;
}

namespace {

TFatosDaRecusa FatosBasicos(std::string_view nome, const std::string& caminho) {
    TFatosDaRecusa f;
    f.nome = std::string(nome);
    f.caminho = caminho;
    std::error_code ec;
    // Um COMn por link mostra o dispositivo de verdade, não o link.
    if (fs::is_symlink(caminho, ec)) {
        // read_symlink doesn't need the target to exist, so the path of a removed adapter can
        // still be shown.
        const fs::path alvo = fs::read_symlink(caminho, ec);
        if (!ec) {
            f.link = caminho;
            // A relative target counts from the link's own folder: /a/com3 pointing to ../b/tty
            // becomes /a/../b/tty.
            f.caminho = alvo.is_absolute() ? alvo.string()
                                           : (fs::path(caminho).parent_path() / alvo).string();
        }
    }
    f.pastaDeConfiguracao = PastaDeConfiguracao();
    return f;
}

} // namespace

std::string ExplicarConsole(std::string_view nome, const std::string& caminho) {
    return ComplementoDoConsole(FatosBasicos(nome, caminho));
}

std::string ExplicarRecusa(int codigoErrno, std::string_view nome, const std::string& caminho) {
    TFatosDaRecusa f = FatosBasicos(nome, caminho);
    if (codigoErrno == EACCES || codigoErrno == EPERM)
        f.grupo = GrupoDe(f.caminho);
    if (codigoErrno == EBUSY)
        f.donos = DonosDoArquivo(f.caminho);
    // The test is on f.caminho, the link's target, so a com3 that leads to /dev/ttyUSB0 matches as
    // well.
    if ((codigoErrno == ENOENT || codigoErrno == ENODEV || codigoErrno == ENXIO) &&
        f.caminho.find("/ttyUSB") != std::string::npos)
        f.brltty = FatosDoBrltty();
    return ComplementoDaRecusa(codigoErrno, f);
}

} // namespace zelq
