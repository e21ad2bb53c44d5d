// Arquivo INI por nome simples ("ZELQ.INI" mora na pasta de configuração),
// editado no lugar (TEditorIni): seções e chaves sem diferença de caixa, e cada
// byte que não é o valor gravado fica como estava. Cada gravação chega ao disco
// na hora e de forma atômica (temporário na mesma pasta + rename, permissões
// mantidas, links seguidos até o alvo); uma gravação que não muda nenhum byte
// não grava nada.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelq {

class TEditorIni;

class TIniFile {
public:
    // Lê o arquivo agora; ausente vale como vazio. Um arquivo que existe e não pode
    // ser lido (sem permissão, pasta, link quebrado ou em laço) lança
    // EIniFileError "Unable to read <arquivo>: <motivo>".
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

    // Falha ao gravar: EIniFileError "Unable to write to <arquivo>: <motivo>".
    void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);
    void WriteInteger(const std::string& secao, const std::string& chave, int32_t valor);
    void WriteFloat(const std::string& secao, const std::string& chave, double valor);

private:
    void Salvar(const std::string& conteudo);

    std::string fArquivo;
    std::unique_ptr<TEditorIni> fEditor;
};

} // namespace zelq
