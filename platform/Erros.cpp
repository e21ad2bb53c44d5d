#include "platform/Erros.h"

#include "platform/Conversao.h"

#include <cstring>

namespace zelq {

ESerialError::ESerialError(int codigo, const std::string& descricao)
    : EZelqErro("Communication error " + IntToStr(codigo) + ": " + descricao), fCodigo(codigo),
      fDescricao(descricao) {}

EIniFileError::EIniFileError(const std::string& arquivo, const std::string& motivo)
    : EZelqErro("Unable to write to " + arquivo + (motivo.empty() ? "" : ": " + motivo)) {}

EIniFileError EIniFileError::Leitura(const std::string& arquivo, const std::string& motivo) {
    return EIniFileError(TMensagemPronta{}, "Unable to read " + arquivo + ": " + motivo);
}

std::string TextoDoSistema(int codigoErrno) {
    char buf[256] = {};
    // A variante GNU pode devolver um texto estático em vez de preencher buf.
    const char* txt = strerror_r(codigoErrno, buf, sizeof buf);
    return txt ? std::string(txt) : std::string(buf);
}

} // namespace zelq
