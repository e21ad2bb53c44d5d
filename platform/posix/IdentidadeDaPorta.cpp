#include "platform/IdentidadeDaPorta.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/ListaDePortas.h"

#include <sys/stat.h>

#include <filesystem>

namespace zelq {

TIdentidadeDaPorta IdentidadeDaPorta(const std::string& porta) {
    TIdentidadeDaPorta id;
    const std::string caminho = CaminhoDaPorta(porta);
    id.dispositivo = CaminhoReal(caminho);
    // O link como foi feito: refazê-lo (mesmo para o mesmo alvo) dá outro inode e
    // outra hora, e é isso que diz "apontado de novo".
    struct stat s {};
    if (::lstat(caminho.c_str(), &s) == 0 && S_ISLNK(s.st_mode))
        id.link = IntToStr(static_cast<int64_t>(s.st_ino)) + " " +
                  IntToStr(static_cast<int64_t>(s.st_ctim.tv_sec)) + "." +
                  IntToStr(static_cast<int64_t>(s.st_ctim.tv_nsec));
    const TPortaListada usb = AparelhoUsbDoTty(id.dispositivo);
    if (!usb.vid.empty())
        id.usb = usb.vid + ":" + usb.pid + (usb.serie.empty() ? "" : " série " + usb.serie);
    return id;
}

bool NoExiste(const std::string& dispositivo) {
    std::error_code ec;
    return std::filesystem::exists(dispositivo, ec);
}

} // namespace zelq
