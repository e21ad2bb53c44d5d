// O que dizer quando uma porta COM não abre no Windows: o dispositivo tentado e
// o que conferir (o Gerenciador de Dispositivos, outro programa com a porta).
#include "platform/RecusaDePorta.h"

#include <windows.h>

namespace zelq {

TFatosDoBrltty FatosDoBrltty() {
    return {};
}

std::string AvisoDoBrltty(const TFatosDoBrltty&) {
    return {};
}

std::string ComplementoDaRecusa(int codigo, const TFatosDaRecusa& fatos) {
    std::string texto = " (" + fatos.nome + " → " + fatos.caminho + ").";
    switch (codigo) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return texto + " A porta não existe: o Gerenciador de Dispositivos, em \"Portas (COM e "
                       "LPT)\", mostra o número que o Windows deu ao adaptador (zelq-ler --portas "
                       "lista as portas).";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return texto + " Outro programa está com a porta aberta (o Windows não deixa dois): "
                       "feche-o e tente de novo.";
    default:
        return texto;
    }
}

std::string ComplementoDoConsole(const TFatosDaRecusa&) {
    return {};
}

std::string ExplicarConsole(std::string_view, const std::string&) {
    return {};
}

std::string ExplicarRecusa(int codigo, std::string_view nome, const std::string& caminho) {
    TFatosDaRecusa fatos;
    fatos.nome = std::string(nome);
    fatos.caminho = caminho;
    return ComplementoDaRecusa(codigo, fatos);
}

std::vector<TDonoDaPorta> DonosDoArquivo(const std::string&) {
    return {};
}

} // namespace zelq
