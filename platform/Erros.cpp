/*
 * Composes the full message when a serial or INI error is constructed, so catchers can show it as
 * it stands.
 */
#include "platform/Erros.h"

#include "platform/Conversao.h"

namespace zelq {

ESerialError::ESerialError(int codigo, const std::string& descricao, TOrigemDoErro origem)
    : EZelqErro("Communication error " + IntToStr(codigo) + ": " + descricao), fCodigo(codigo),
      fDescricao(descricao), fOrigem(origem) {}

EIniFileError::EIniFileError(const std::string& arquivo, const std::string& motivo)
    : EZelqErro("Unable to write to " + arquivo + (motivo.empty() ? "" : ": " + motivo)) {}

EIniFileError EIniFileError::Leitura(const std::string& arquivo, const std::string& motivo) {
    // The tag selects the private constructor, which takes the message whole and adds no "Unable
    // to write to " prefix.
    return EIniFileError(TMensagemPronta{}, "Unable to read " + arquivo + ": " + motivo);
}

} // namespace zelq
