// No Linux a política é um arquivo que o administrador põe na pasta de cada
// navegador: o programa não escreve em /etc/opt nem em /etc/chromium.
#include "servidor/PoliticaDosNavegadores.h"

#include "platform/Erros.h"

namespace zelq {

namespace {

[[noreturn]] void PeloArquivo() {
    throw EZelqErro("no Linux a política é um arquivo JSON do administrador, "
                    "{\"LocalNetworkAccessAllowedForUrls\": [\"https://...\"]}, em "
                    "/etc/opt/chrome/policies/managed/ (Chrome), /etc/chromium/policies/managed/ "
                    "(Chromium) ou /etc/opt/edge/policies/managed/ (Edge).");
}

} // namespace

void ConferirPoliticaPeloPrograma() {
    PeloArquivo();
}

void GravarPoliticaDosNavegadores(const std::vector<std::string>&) {
    PeloArquivo();
}

void RemoverPoliticaDosNavegadores() {
    PeloArquivo();
}

} // namespace zelq
