// O arquivo INI no disco, por sistema: ler tudo, achar onde a gravação chega,
// travar entre processos e substituir o arquivo de uma vez (nunca meio escrito).
// O TIniFile usa tudo; o zelq-servidor lê por aqui o arquivo da senha do MQTT.
#pragma once

#include <cstdint>
#include <string>

namespace zelq {

// Todo o conteúdo; vazio quando o arquivo não existe. Lança EIniFileError com o
// motivo quando ele existe e não pode ser lido (pasta, link quebrado, sem permissão).
std::string LerArquivoIni(const std::string& caminho);

// Onde a gravação chega: o próprio arquivo, ou o alvo de um link. Link quebrado ou
// em laço é erro, nunca substituído.
std::string DestinoDaGravacao(const std::string& arquivo);

// Trava de gravação do arquivo entre processos, por um arquivo ao lado do alvo que
// fica lá (apagá-lo abriria uma corrida entre quem espera). Espera até 5 s.
class TTravaDoIni {
public:
    TTravaDoIni(const std::string& arquivo, const std::string& destino);
    ~TTravaDoIni();
    TTravaDoIni(const TTravaDoIni&) = delete;
    TTravaDoIni& operator=(const TTravaDoIni&) = delete;

private:
    intptr_t fNativo = -1;
};

// Grava num temporário ao lado, vai ao disco e substitui o destino de uma vez. Um
// destino somente leitura fica como está (EIniFileError), também para o root.
void GravarArquivoIni(const std::string& arquivo, const std::string& destino,
                      const std::string& conteudo);

} // namespace zelq
