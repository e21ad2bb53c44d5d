/*
 * Turns the [MQTT] section of the INI into the settings the publisher runs with, and builds the
 * broker address and topic names from them. Reading starts with SERVIDOR: blank ends it there, a
 * malformed one throws, and a valid one switches publishing on and lets the other keys be read.
 * Bad values in those keys cost a warning at most. The password stays out of the settings, which
 * hold just its file's path; a separate call reads it.
 */
#include "settings/CfgMqtt.h"

#include "platform/ArquivoIni.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/IniFile.h"
#include "platform/Texto.h"

#include <stdexcept>

namespace zelq {

namespace {

const char* const Secao = "MQTT";

// Anything else, blank included, counts as off and gives no warning.
bool Ligado(const std::string& v) {
    const std::string t = Trim(v);
    return t == "1" || SameText(t, "SIM") || SameText(t, "S") || SameText(t, "TRUE");
}

} // namespace

// Keeps the text inside one topic level: "/", "+" and "#" would split it or act as wildcards, so
// they become "_", as in "loja 1/2" to "loja_1_2". The work is byte by byte, so a UTF-8 "ã"
// becomes "__". Blank text gives an empty level, which callers must handle.
std::string NivelDeTopico(const std::string& texto) {
    std::string nivel;
    for (const char c : Trim(texto)) {
        const bool seguro = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        nivel.push_back(seguro ? c : '_');
        if (nivel.size() == 64)
            break;
    }
    return nivel;
}

std::string TCfgMqtt::Topico(const std::string& assunto) const {
    return prefixo + "/" + loja + "/" + caixa + "/" + assunto;
}

std::string TCfgMqtt::Endereco() const {
    // A colon in the host can only be IPv6, and it needs its brackets back to keep the port apart:
    // "::1" gives "[::1]:1883".
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" +
           IntToStr(porta);
}

bool TCfgMqtt::DefinirServidor(const std::string& servidor) {
    // Lido à parte: um texto que não é servidor não muda nada.
    bool comTls = false;
    std::string nome, resto;
    uint16_t numero = 1883;
    if (servidor.rfind("mqtt://", 0) == 0) {
        resto = servidor.substr(7);
    } else if (servidor.rfind("mqtts://", 0) == 0) {
        resto = servidor.substr(8);
        comTls = true;
        numero = 8883;
    } else {
        return false;
    }
    if (!resto.empty() && resto.back() == '/')
        resto.pop_back();
    std::string textoDaPorta;
    if (!resto.empty() && resto[0] == '[') {
        const size_t fim = resto.find(']');
        if (fim == std::string::npos)
            return false;
        nome = resto.substr(1, fim - 1);
        if (fim + 1 < resto.size()) {
            if (resto[fim + 1] != ':')
                return false;
            textoDaPorta = resto.substr(fim + 2);
        }
    } else {
        // IPv6 without brackets is refused: "fe80::1" splits into "fe80" and ":1", and ":1" is not
        // a number.
        const size_t doisPontos = resto.find(':');
        nome = resto.substr(0, doisPontos);
        if (doisPontos != std::string::npos)
            textoDaPorta = resto.substr(doisPontos + 1);
    }
    if (nome.empty() || nome.find_first_of("/@?# ") != std::string::npos)
        return false;
    if (!textoDaPorta.empty() || resto.back() == ':') {
        int32_t n = 0;
        // The digit check comes first so that signs and spaces never reach the conversion.
        if (textoDaPorta.find_first_not_of("0123456789") != std::string::npos ||
            !TryStrToInt(textoDaPorta, n) || n < 1 || n > 65535)
            return false;
        numero = static_cast<uint16_t>(n);
    }
    ligado = true;
    tls = comTls;
    host = nome;
    porta = numero;
    return true;
}

TCfgMqtt TCfgMqtt::Ler(TIniFile& ini, std::vector<std::string>& avisos) {
    TCfgMqtt cfg;
    const std::string servidor = Trim(ini.ReadString(Secao, "SERVIDOR", ""));
    cfg.caixa = NivelDeTopico(NomeDaMaquina());
    if (cfg.caixa.empty())
        cfg.caixa = "caixa";
    if (servidor.empty())
        return cfg;
    // Throwing stops the server from starting, rather than letting it run without publishing.
    if (!cfg.DefinirServidor(servidor))
        throw std::runtime_error(ini.FileName() + ": SERVIDOR=\"" + servidor +
                                 "\" em [MQTT] não é mqtt://host[:porta] nem "
                                 "mqtts://host[:porta]; nada é publicado assim.");

    const auto nivel = [&](const char* chave, std::string& campo) {
        const std::string texto = ini.ReadString(Secao, chave, "");
        if (Trim(texto).empty())
            return;
        campo = NivelDeTopico(texto);
        // Also true when the text was cut at 64 bytes.
        if (campo != Trim(texto))
            avisos.push_back(ini.FileName() + ": " + chave + "=\"" + texto +
                             "\" em [MQTT] tem o que não vale num tópico; esta execução usa \"" +
                             campo + "\".");
    };
    nivel("LOJA", cfg.loja);
    nivel("CAIXA", cfg.caixa);
    nivel("PREFIXO", cfg.prefixo);
    if (const auto intervalo = ini.LerGuardado(Secao, "INTERVALO");
        intervalo && !intervalo->empty()) {
        int32_t n = 0;
        if (!TryStrToInt(Trim(*intervalo), n) || n < 1 || n > 3600)
            avisos.push_back(AvisoDeValorIlegivel(ini.FileName(), "INTERVALO", *intervalo, "10"));
        else
            cfg.intervaloS = n;
    }
    cfg.usuario = Trim(ini.ReadString(Secao, "USUARIO", ""));
    cfg.senhaArquivo = Trim(ini.ReadString(Secao, "SENHA_ARQUIVO", ""));
    cfg.ca = Trim(ini.ReadString(Secao, "CA", ""));
    cfg.descoberta = Ligado(ini.ReadString(Secao, "DESCOBERTA", ""));
    return cfg;
}

std::string LerSenhaDoMqtt(const TCfgMqtt& mqtt) {
    if (mqtt.senhaArquivo.empty())
        return "";
    std::string texto;
    try {
        texto = LerArquivoIni(mqtt.senhaArquivo);
    } catch (const EIniFileError& e) {
        throw std::runtime_error("MQTT: a senha de SENHA_ARQUIVO=" + mqtt.senhaArquivo +
                                 " não se lê (" + e.what() + ").");
    }
    const size_t fim = texto.find_first_of("\r\n");
    // No line break gives npos and keeps the whole text. Spaces are not trimmed: they belong to
    // the password.
    texto = texto.substr(0, fim);
    if (texto.empty())
        throw std::runtime_error(
            "MQTT: o arquivo " + mqtt.senhaArquivo +
            " de SENHA_ARQUIVO não existe ou não tem a senha na primeira linha.");
    return texto;
}

} // namespace zelq
