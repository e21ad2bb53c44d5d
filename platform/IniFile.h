// Arquivo INI por nome simples ("ZELQ.INI" mora na pasta de configuração),
// editado no lugar (TEditorIni): seções e chaves sem diferença de caixa, e cada
// byte que não é o valor gravado fica como estava. Cada gravação chega ao disco
// na hora e de forma atômica (temporário na mesma pasta + rename, permissões
// mantidas, links seguidos até o alvo); uma gravação que não muda nenhum byte
// não grava nada.
//
// Vários programas do ZELQ gravam o mesmo arquivo (a janela, o zelq-ler, o
// zelq-servidor): cada gravação pega a trava ".<arquivo>.trava" ao lado do alvo
// (flock), relê o arquivo sob ela e aplica só as próprias alterações, para que
// uma nunca desfaça a outra.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelq {

class TEditorIni;

// Quanto um valor de texto pode ter; o que passa disso é cortado na leitura.
inline constexpr size_t MaxValorIni = 2047;

// Decimal (com sinal) ou hexadecimal após "0x"/"0X", como o ReadInteger lê.
bool TryInteiroIni(std::string_view texto, int32_t& valor);

// Quando uma alteração vale: sempre, ou só para completar o arquivo (a chave
// falta; ou falta ou está vazia). Sob a trava, um valor que outro programa gravou
// nesse meio-tempo nunca é trocado por um padrão.
enum class TQuandoGravar { Sempre, SeFaltar, SeFaltarOuVazia };

struct TAlteracaoIni {
    std::string secao, chave, valor;
    TQuandoGravar quando = TQuandoGravar::Sempre;
};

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
    // O texto guardado inteiro, sem corte; nada quando a chave falta.
    std::optional<std::string> LerGuardado(const std::string& secao,
                                           const std::string& chave) const;

    // Falha ao gravar: EIniFileError "Unable to write to <arquivo>: <motivo>".
    void WriteString(const std::string& secao, const std::string& chave, const std::string& valor);
    void WriteInteger(const std::string& secao, const std::string& chave, int32_t valor);
    void WriteFloat(const std::string& secao, const std::string& chave, double valor);
    // Várias alterações numa gravação só, sob a trava: relê o arquivo, aplica
    // estas e grava uma vez. Sem byte a mudar no que já foi lido, nem a trava é
    // pedida (um arquivo completo e somente leitura não atrapalha). Falha como
    // WriteString; a trava que não vem em 5 s também.
    void Aplicar(const std::vector<TAlteracaoIni>& alteracoes);

private:
    std::string fArquivo;
    std::unique_ptr<TEditorIni> fEditor;
};

// O aviso de um valor guardado que não se lê: o arquivo, a chave, o texto achado
// (até 60 bytes) e o padrão que esta execução usa.
std::string AvisoDeValorIlegivel(const std::string& arquivo, const std::string& chave,
                                 const std::string& texto, const std::string& padrao);

} // namespace zelq
