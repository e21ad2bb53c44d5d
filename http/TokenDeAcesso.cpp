/*
 * Reads the access token from a file and turns an unreadable file or a short token into an
 * EZelqErro naming the file and the option.
 */
#include "http/TokenDeAcesso.h"

#include "platform/ArquivoIni.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/Texto.h"

namespace zelq {

// 24 random bytes become 32 base64url characters with no padding, twice TokenMinimo.
std::string ComoCriarUmToken(const std::string& arquivo) {
    return "head -c 24 /dev/urandom | basenc --base64url > " + arquivo;
}

std::string LerTokenDeAcesso(const std::string& arquivo, const std::string& deOnde) {
    std::string texto;
    try {
        texto = LerArquivoIni(arquivo);
    } catch (const EIniFileError& e) {
        throw EZelqErro("o token de " + deOnde + " " + arquivo + " não se lê (" + e.what() + ").");
    }
    // Without a line break find_first_of gives npos and the whole text is taken; an empty file
    // ends in the length error below.
    std::string token = Trim(texto.substr(0, texto.find_first_of("\r\n")));
    if (token.size() < TokenMinimo)
        throw EZelqErro("o arquivo " + arquivo + " de " + deOnde +
                        " não tem, na primeira linha, um token de " + UIntToStr(TokenMinimo) +
                        " caracteres ou mais (crie um com: " + ComoCriarUmToken(arquivo) + ").");
    return token;
}

} // namespace zelq
