/*
 * Keeps an INI file in memory as an editor and answers every read from that copy, without going
 * back to the disk. The typed reads go through ReadString, and the single writes all end in
 * Aplicar. Aplicar first tries the changes on a copy, then takes the lock, rereads the file,
 * applies them again and writes. The reread content then replaces the one in memory, so values
 * written by other programs become visible here after a write that went that far.
 */
#include "platform/IniFile.h"

#include "platform/ArquivoIni.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/EditorIni.h"
#include "platform/Erros.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace zelq {

namespace {

// Aplicar calls this twice, on the preview and on the reread file, so each condition is judged
// again against what the file holds under the lock.
void AplicarEm(TEditorIni& editor, const std::vector<TAlteracaoIni>& alteracoes,
               const std::string& arquivo) {
    for (const TAlteracaoIni& a : alteracoes) {
        const std::optional<std::string> atual = editor.Ler(a.secao, a.chave);
        if (atual && (a.quando == TQuandoGravar::SeFaltar ||
                      (a.quando == TQuandoGravar::SeFaltarOuVazia && !atual->empty())))
            continue;
        try {
            editor.Gravar(a.secao, a.chave, a.valor);
        } catch (const std::invalid_argument&) {
            // The preview hits this error first, before the lock is taken or the disk is touched.
            throw EIniFileError(arquivo, "valor com quebra de linha");
        }
    }
}

} // namespace

bool TryInteiroIni(std::string_view digitos, int32_t& valor) {
    int base = 10;
    // A bare "0x" does not get in here; it is tried as decimal and refused at the "x".
    if (digitos.size() > 2 && digitos[0] == '0' && (digitos[1] == 'x' || digitos[1] == 'X')) {
        digitos.remove_prefix(2);
        base = 16;
    }
    bool negativo = false;
    if (base == 10 && !digitos.empty() && (digitos[0] == '-' || digitos[0] == '+')) {
        negativo = digitos[0] == '-';
        digitos.remove_prefix(1);
    }
    if (digitos.empty())
        return false;
    uint32_t v = 0;
    auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v, base);
    // The pointer check refuses trailing text such as "12kg", which from_chars alone would accept
    // as 12.
    if (r.ec != std::errc() || r.ptr != digitos.data() + digitos.size())
        return false;
    if (base == 16) {
        valor = static_cast<int32_t>(v); // como no Windows, 0xFFFFFFFF vale -1
        return true;
    }
    // The negative side reaches one further: 2147483648 is accepted only with a minus sign.
    const uint32_t limite = negativo ? 0x80000000u : 0x7FFFFFFFu;
    if (v > limite)
        return false;
    // Negating in 64 bits lets 2147483648 become the lowest int32_t without overflow.
    valor = negativo ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

TIniFile::TIniFile(std::string_view nome)
    : fArquivo(ResolverArquivoIni(nome)),
      fEditor(std::make_unique<TEditorIni>(LerArquivoIni(fArquivo))) {}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    std::optional<std::string> v = fEditor->Ler(secao, chave);
    if (!v)
        return padrao;
    // The limit counts bytes; LerGuardado returns the text uncut.
    if (v->size() > MaxValorIni)
        v->resize(MaxValorIni);
    return *v;
}

std::optional<std::string> TIniFile::LerGuardado(const std::string& secao,
                                                 const std::string& chave) const {
    return fEditor->Ler(secao, chave);
}

int32_t TIniFile::ReadInteger(const std::string& secao, const std::string& chave,
                              int32_t padrao) const {
    int32_t v = 0;
    // A missing key arrives as an empty text, which TryInteiroIni refuses, so missing, empty and
    // unreadable all give the default.
    return TryInteiroIni(ReadString(secao, chave, ""), v) ? v : padrao;
}

double TIniFile::ReadFloat(const std::string& secao, const std::string& chave,
                           double padrao) const {
    double v = 0;
    return TryStrToFloat(ReadString(secao, chave, ""), v) ? v : padrao;
}

void TIniFile::WriteString(const std::string& secao, const std::string& chave,
                           const std::string& valor) {
    Aplicar({{secao, chave, valor}});
}

void TIniFile::Aplicar(const std::vector<TAlteracaoIni>& alteracoes) {
    TEditorIni previsto = *fEditor;
    AplicarEm(previsto, alteracoes, fArquivo);
    if (previsto.Conteudo() == fEditor->Conteudo())
        return; // nenhum byte muda: nada a gravar (um arquivo só de leitura não atrapalha)
    const std::string destino = DestinoDaGravacao(fArquivo);
    // The lock is held until the function returns. It must come before the reread: a change saved
    // by another program between reading and locking would otherwise be overwritten.
    const TTravaDoIni trava(fArquivo, destino);
    // Sob a trava, o arquivo como está agora: o que outro programa gravou desde a
    // nossa leitura fica, e só estas alterações entram.
    TEditorIni atual(LerArquivoIni(fArquivo));
    const std::string antes = atual.Conteudo();
    AplicarEm(atual, alteracoes, fArquivo);
    // Another program may already have made the same changes; then nothing is written, but the
    // copy in memory is still refreshed.
    if (atual.Conteudo() != antes)
        GravarArquivoIni(fArquivo, destino, atual.Conteudo());
    *fEditor = std::move(atual);
}

void TIniFile::WriteInteger(const std::string& secao, const std::string& chave, int32_t valor) {
    WriteString(secao, chave, IntToStr(valor));
}

void TIniFile::WriteFloat(const std::string& secao, const std::string& chave, double valor) {
    WriteString(secao, chave, FloatToStr(valor));
}

namespace {

// Um texto guardado para um aviso de uma linha: no máximo 60 bytes, sem partir
// um caractere UTF-8 ao meio.
std::string TrechoParaAviso(const std::string& texto) {
    constexpr size_t Maximo = 60;
    if (texto.size() <= Maximo)
        return texto;
    size_t corte = Maximo;
    // Steps back while the first byte left out is a UTF-8 continuation byte. With a two-byte
    // character at positions 59 and 60, the cut moves from 60 to 59 and drops it whole.
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80)
        --corte;
    return texto.substr(0, corte) + "… (" + IntToStr(static_cast<int64_t>(texto.size())) +
           " bytes)";
}

} // namespace

std::string AvisoDeValorIlegivel(const std::string& arquivo, const std::string& chave,
                                 const std::string& texto, const std::string& padrao) {
    return arquivo + ": " + chave + "=\"" + TrechoParaAviso(texto) +
           "\" não se lê como valor; esta execução usa " + (padrao.empty() ? "o padrão" : padrao) +
           " e o arquivo fica como está.";
}

} // namespace zelq
