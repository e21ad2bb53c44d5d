// Arquivo INI por nome simples ("ZELQ.INI" mora na pasta de configuração).
// Seções e chaves sem diferença de caixa; ordem e linhas alheias preservadas.
// Cada gravação chega ao disco na hora e de forma atômica (temporário + rename).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelq {

class TIniFile {
public:
    // Lê o arquivo agora; arquivo ausente ou ilegível vale como vazio.
    explicit TIniFile(std::string_view nome);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    // Caminho completo do arquivo.
    const std::string& FileName() const { return fArquivo; }

    // Textos de até 2047 caracteres; o resto é cortado.
    std::string ReadString(const std::string& secao, const std::string& chave,
                           const std::string& padrao) const;
    // Decimal ou hexadecimal após "0x"/"0X"; o resto vale o padrão.
    int32_t ReadInteger(const std::string& secao, const std::string& chave, int32_t padrao) const;
    // Número no formato do locale; vazio ou ilegível vale o padrão.
    double ReadFloat(const std::string& secao, const std::string& chave, double padrao) const;

    // Falha ao gravar: EIniFileError "Unable to write to <arquivo>".
    void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);
    void WriteInteger(const std::string& secao, const std::string& chave, int32_t valor);
    void WriteFloat(const std::string& secao, const std::string& chave, double valor);

private:
    void Salvar();

    std::string fArquivo;
    struct TDados;
    std::unique_ptr<TDados> fDados;
};

} // namespace zelq
