// A seção [MQTT] de ZELQ.INI: para onde o zelq-servidor publica a balança do
// caixa (o broker da loja). Sem SERVIDOR, nada é publicado. A seção não é
// acrescentada a quem não a escreveu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelq {

class TIniFile;

struct TCfgMqtt {
    bool ligado = false; // SERVIDOR dado
    bool tls = false;    // mqtts://
    std::string host;
    uint16_t porta = 1883;
    // Cada um já limitado ao que vale num nível de tópico (sem / + # nem espaços).
    std::string loja = "loja", caixa, prefixo = "zelq";
    int intervaloS = 10; // a leitura é repetida ao menos a cada tanto, sem mudança
    std::string usuario;
    std::string senhaArquivo; // o arquivo que guarda a senha; nunca a senha
    std::string ca;           // mqtts: o arquivo da CA que assina o broker
    bool descoberta = false;  // a configuração do Home Assistant

    // O tópico de um assunto: <prefixo>/<loja>/<caixa>/<assunto>.
    std::string Topico(const std::string& assunto) const;
    // "mqtt://host:porta" como foi entendido, para o diário e o /saude.
    std::string Endereco() const;

    // "mqtt://host[:porta]" ou "mqtts://host[:porta]" (IPv6 entre colchetes): o
    // broker, ligado; falso (nada muda) quando o texto não é um desses.
    bool DefinirServidor(const std::string& servidor);

    // Lê a seção sem mudar o arquivo. Um valor que não se lê vale o padrão, com um
    // aviso; um SERVIDOR que não é mqtt://host[:porta] ou mqtts://host[:porta]
    // lança std::runtime_error (publicar em outro lugar calado seria pior).
    static TCfgMqtt Ler(TIniFile& ini, std::vector<std::string>& avisos);
};

// Um texto como nível de tópico: letras e dígitos ASCII, '-', '_' e '.'; o resto
// vira '_'; no máximo 64 bytes. Vazio fica vazio.
std::string NivelDeTopico(const std::string& texto);

// A senha do broker: a primeira linha de SENHA_ARQUIVO (vazia sem ele). Um arquivo
// que não se lê ou sem senha lança std::runtime_error, dizendo qual.
std::string LerSenhaDoMqtt(const TCfgMqtt& mqtt);

} // namespace zelq
