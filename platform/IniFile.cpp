#include "platform/IniFile.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

// Sem conversão: os valores são bytes, como o arquivo os guarda.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // o pacote do Debian só traz as definições com esta marca
#include <SimpleIni.h>

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

namespace zelq {

namespace {
constexpr size_t MaxValor = 2047;
}

struct TIniFile::TDados {
    CSimpleIniA ini{false, false, false};
};

TIniFile::TIniFile(std::string_view nome)
    : fArquivo(ResolverArquivoIni(nome)), fDados(std::make_unique<TDados>()) {
    // Sem espaços ao redor do "=", como os INI do Windows que operadores editam.
    fDados->ini.SetSpaces(false);
    fDados->ini.LoadFile(fArquivo.c_str());
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(const std::string& secao, const std::string& chave,
                                 const std::string& padrao) const {
    const char* v = fDados->ini.GetValue(secao.c_str(), chave.c_str(), nullptr);
    if (!v)
        return padrao;
    std::string s(v);
    if (s.size() > MaxValor)
        s.resize(MaxValor);
    return s;
}

int32_t TIniFile::ReadInteger(const std::string& secao, const std::string& chave,
                              int32_t padrao) const {
    const std::string s = ReadString(secao, chave, "");
    std::string_view digitos = s;
    int base = 10;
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
        return padrao;
    uint32_t valor = 0;
    auto r = std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor, base);
    if (r.ec != std::errc() || r.ptr != digitos.data() + digitos.size())
        return padrao;
    if (base == 16)
        return static_cast<int32_t>(valor); // como no Windows, 0xFFFFFFFF vale -1
    const uint32_t limite = negativo ? 0x80000000u : 0x7FFFFFFFu;
    if (valor > limite)
        return padrao;
    return negativo ? static_cast<int32_t>(-static_cast<int64_t>(valor))
                    : static_cast<int32_t>(valor);
}

double TIniFile::ReadFloat(const std::string& secao, const std::string& chave,
                           double padrao) const {
    double v = 0;
    return TryStrToFloat(ReadString(secao, chave, ""), v) ? v : padrao;
}

void TIniFile::WriteString(const std::string& secao, const std::string& chave,
                           const std::string& valor) {
    if (fDados->ini.SetValue(secao.c_str(), chave.c_str(), valor.c_str()) < 0)
        throw EIniFileError(fArquivo);
    Salvar();
}

void TIniFile::WriteInteger(const std::string& secao, const std::string& chave, int32_t valor) {
    WriteString(secao, chave, IntToStr(valor));
}

void TIniFile::WriteFloat(const std::string& secao, const std::string& chave, double valor) {
    WriteString(secao, chave, FloatToStr(valor));
}

void TIniFile::Salvar() {
    std::string conteudo;
    if (fDados->ini.Save(conteudo, fDados->ini.IsUnicode()) < 0)
        throw EIniFileError(fArquivo);
    const QString caminho = QString::fromStdString(fArquivo);
    const QFileInfo info(caminho);
    if (!QDir().mkpath(info.absolutePath()))
        throw EIniFileError(fArquivo);
    // Um arquivo somente leitura fica como está, também para o root: o rename
    // do salvamento atômico o substituiria sem perguntar.
    struct stat st {};
    if (::stat(fArquivo.c_str(), &st) == 0 && ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                                               ::access(fArquivo.c_str(), W_OK) != 0))
        throw EIniFileError(fArquivo);
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) ||
        arquivo.write(conteudo.data(), static_cast<qint64>(conteudo.size())) !=
            static_cast<qint64>(conteudo.size()) ||
        !arquivo.commit())
        throw EIniFileError(fArquivo);
}

} // namespace zelq
