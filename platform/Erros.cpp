#include "platform/Erros.h"

#include "platform/Conversao.h"

#include <cstring>

namespace zelq {

ESerialError::ESerialError(int codigo, const std::string& descricao)
    : EZelqErro("Communication error " + IntToStr(codigo) + ": " + descricao), fCodigo(codigo),
      fDescricao(descricao) {}

EIniFileError::EIniFileError(const std::string& arquivo)
    : EZelqErro("Unable to write to " + arquivo) {}

std::string TextoDoSistema(int codigoErrno) {
    char buf[256] = {};
    // A variante GNU pode devolver um texto estático em vez de preencher buf.
    const char* txt = strerror_r(codigoErrno, buf, sizeof buf);
    return txt ? std::string(txt) : std::string(buf);
}

} // namespace zelq
