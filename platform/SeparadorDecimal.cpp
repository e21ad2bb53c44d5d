/*
 * Takes a locale name from the environment and, separately, maps such a name to a comma or a
 * point. After the C and POSIX shortcut, the system's own answer wins; failing that, the country
 * exceptions are tried before the language table, and an unlisted language gets the point.
 */
#include "platform/SeparadorDecimal.h"

#include <algorithm>
#include <array>

namespace zelq {

namespace {

// Idiomas cujo separador decimal é a vírgula (CLDR).
constexpr std::array<std::string_view, 49> IdiomasDaVirgula = {
    "af", "az", "be", "bg", "bs", "ca", "cs", "da", "de", "el", "es", "et", "eu",
    "fi", "fo", "fr", "gl", "hr", "hu", "hy", "id", "is", "it", "ka", "kk", "ky",
    "lb", "lt", "lv", "mk", "mn", "nb", "nl", "nn", "no", "pl", "pt", "ro", "ru",
    "sk", "sl", "sq", "sr", "sv", "tr", "uk", "uz", "vi", "br",
};
// Países onde um desses idiomas usa o ponto, e o contrário.
constexpr std::array<std::string_view, 13> ExcecoesDoPonto = {
    "de_CH", "de_LI", "it_CH", "es_MX", "es_US", "es_PR", "es_DO",
    "es_GT", "es_HN", "es_NI", "es_PA", "es_PE", "es_SV"};
constexpr std::array<std::string_view, 1> ExcecoesDaVirgula = {"en_ZA"};

template <size_t N>
bool Contem(const std::array<std::string_view, N>& lista, std::string_view valor) {
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

} // namespace

std::string LocaleNumerico(const std::function<const char*(const char*)>& ambiente) {
    for (const char* variavel : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char* valor = ambiente(variavel); valor && *valor)
            return valor;
    return "C";
}

char SeparadorDoLocale(std::string_view nome) {
    // "pt_BR.UTF-8@euro" -> "pt_BR"
    const std::string_view base = nome.substr(0, nome.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX")
        return '.';
    // Asks with the full name, encoding and modifier included; a result other than comma or point
    // falls through to the tables.
    if (const char c = SeparadorCompilado(std::string(nome)); c == ',' || c == '.')
        return c;
    const std::string_view idioma = base.substr(0, base.find('_'));
    if (Contem(ExcecoesDaVirgula, base))
        return ',';
    // Must run before the language lookup: de_CH has idioma "de", which is in the comma list, yet
    // has to return '.', while de_DE gets ','.
    if (Contem(ExcecoesDoPonto, base))
        return '.';
    return Contem(IdiomasDaVirgula, idioma) ? ',' : '.';
}

} // namespace zelq
