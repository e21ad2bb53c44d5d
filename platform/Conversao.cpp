/*
 * Converts integers, decimals and UTC instants to text and back. The parsers check the form of the
 * text themselves, hand a clean digit string to from_chars and report a TConversao, which the Try
 * functions reduce to a bool and the StrTo functions to an exception. The formatters start from
 * to_chars and rearrange its digits. Overloads without a separator argument, and FormatFloat, take
 * it from one program-wide value, while the date functions build on FormatFloat and TryStrToInt.
 */
#include "platform/Conversao.h"

#include "platform/Erros.h"
#include "platform/SeparadorDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

namespace zelq {

namespace {

// Empty until the first DecimalSeparator or SetDecimalSeparator call. If the setter comes first,
// the system's separator is not consulted.
std::optional<char> gSeparador;

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// Brancos (só espaço) e um sinal opcional no começo; devolve a posição seguinte.
size_t BrancosESinal(std::string_view t, bool& negativo) {
    // A tab is not skipped, and blanks after the sign are not either, so "- 5" is refused later as
    // not a number.
    size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    negativo = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negativo = t[i] == '-';
        ++i;
    }
    return i;
}

// Potência de dez do primeiro algarismo não nulo de um texto normalizado
// ("123.4e5" dá 7); 0 para o zero. O expoente satura: "1e99999999999" não estoura.
long PotenciaDeDez(const std::string& norm) {
    const size_t e = norm.find('e');
    long expoente = 0;
    if (e != std::string::npos) {
        size_t i = e + 1;
        const bool negativo = i < norm.size() && norm[i] == '-';
        if (i < norm.size() && (norm[i] == '-' || norm[i] == '+'))
            ++i;
        // Accumulation stops once the value reaches 100000, so it stays below 1000000 however many
        // digits follow.
        for (; i < norm.size() && expoente < 100000; ++i)
            expoente = expoente * 10 + (norm[i] - '0');
        if (negativo)
            expoente = -expoente;
    }
    const std::string_view mantissa(norm.data(), e == std::string::npos ? norm.size() : e);
    const size_t ponto = mantissa.find('.');
    const std::string_view inteira = mantissa.substr(0, ponto);
    // Leading zeros do not count: "00123" has size 5 and nz 2, giving power 2 before the exponent
    // is added.
    if (const size_t nz = inteira.find_first_not_of('0'); nz != std::string_view::npos)
        return static_cast<long>(inteira.size() - nz) - 1 + expoente;
    if (ponto == std::string_view::npos)
        return 0;
    // With a zero integer part, the zeros after the point set the power: "0.004" has z = 2 and
    // gives -3. A mantissa of zeros gives 0 whatever its exponent.
    const size_t z = mantissa.substr(ponto + 1).find_first_not_of('0');
    return z == std::string_view::npos ? 0 : -static_cast<long>(z) - 1 + expoente;
}

bool EhHex(char c) {
    return EhDigito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

char DecimalSeparator() {
    if (!gSeparador)
        gSeparador = SeparadorDoSistema();
    return *gSeparador;
}

void SetDecimalSeparator(char separador) {
    gSeparador = separador;
}

std::string IntToStr(int64_t valor) {
    // The longest int64_t text is 20 characters, sign included, so to_chars cannot run out of
    // room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, valor);
    return std::string(buf, r.ptr);
}

std::string UIntToStr(uint64_t valor) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, valor);
    return std::string(buf, r.ptr);
}

// valor is written only on Ok, so a caller's previous value survives a failed conversion.
TConversao ConverterInteiro(std::string_view t, int32_t& valor) {
    bool negativo = false;
    size_t i = BrancosESinal(t, negativo);
    int base = 10;
    if (i < t.size() && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return TConversao::NaoNumero;
    // Checking the characters before converting keeps the two failures apart: an overlong digit
    // run ending in a stray letter is NaoNumero, not ForaDaFaixa.
    for (size_t j = i; j < t.size(); ++j)
        if (base == 10 ? !EhDigito(t[j]) : !EhHex(t[j]))
            return TConversao::NaoNumero;
    uint64_t magnitude = 0;
    auto r = std::from_chars(t.data() + i, t.data() + t.size(), magnitude, base);
    if (r.ec == std::errc::result_out_of_range)
        return TConversao::ForaDaFaixa;
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return TConversao::NaoNumero;
    // The negative side reaches one further: "-2147483648" converts, "2147483648" does not.
    // Hexadecimal follows the same limits, so "$FFFFFFFF" is ForaDaFaixa, not -1.
    const uint64_t limite = negativo ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
    if (magnitude > limite)
        return TConversao::ForaDaFaixa;
    // Negating in 64 bits matters for a magnitude of 2^31, whose positive value does not fit in
    // int32_t.
    valor = negativo ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                     : static_cast<int32_t>(magnitude);
    return TConversao::Ok;
}

bool TryStrToInt(std::string_view t, int32_t& valor) {
    return ConverterInteiro(t, valor) == TConversao::Ok;
}

int32_t StrToInt(std::string_view texto) {
    int32_t v = 0;
    // Text that is out of range raises the same error as text that is not a number.
    if (!TryStrToInt(texto, v))
        throw EConvertError("'" + std::string(texto) + "' is not a valid integer value");
    return v;
}

// The text is rebuilt in norm with "." as separator, because from_chars accepts no other. As with
// integers, valor changes only on Ok.
TConversao ConverterDecimal(std::string_view t, double& valor, char sep) {
    bool negativo = false;
    size_t i = BrancosESinal(t, negativo);
    // Monta um texto normalizado para from_chars: dígitos, "." e expoente.
    std::string norm;
    bool temDigito = false, temSep = false;
    for (; i < t.size(); ++i) {
        if (EhDigito(t[i])) {
            norm += t[i];
            temDigito = true;
        } else if (t[i] == sep && !temSep) {
            norm += '.';
            temSep = true;
        } else {
            // A second separator also stops here; being neither exponent nor blank, it then fails
            // the end-of-text check, so "1,2,3" is refused.
            break;
        }
    }
    if (!temDigito && !temSep)
        return TConversao::NaoNumero;
    // from_chars would refuse a lone ".", so a separator without digits is replaced by zero.
    if (!temDigito)
        norm = "0";
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::string exp = "e";
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            exp += t[i++];
        size_t inicio = i;
        while (i < t.size() && EhDigito(t[i]))
            exp += t[i++];
        // An exponent mark needs at least one digit: "1e" and "1e+" are refused rather than read
        // as 1.
        if (i == inicio)
            return TConversao::NaoNumero;
        norm += exp;
    }
    while (i < t.size() && t[i] == ' ')
        ++i;
    if (i != t.size())
        return TConversao::NaoNumero;
    double v = 0;
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (r.ptr != norm.data() + norm.size())
        return TConversao::NaoNumero;
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars não mexe no valor: é pela potência que se sabe se estourou
        // (não converte: "1e400" não é 0) ou se é pequeno demais (vale 0).
        if (PotenciaDeDez(norm) > 0)
            return TConversao::ForaDaFaixa;
        v = 0;
    } else if (r.ec != std::errc()) {
        return TConversao::NaoNumero;
    }
    valor = negativo ? -v : v;
    return TConversao::Ok;
}

bool TryStrToFloat(std::string_view t, double& valor, char sep) {
    return ConverterDecimal(t, valor, sep) == TConversao::Ok;
}

bool TryStrToFloat(std::string_view texto, double& valor) {
    return TryStrToFloat(texto, valor, DecimalSeparator());
}

double StrToFloat(std::string_view texto) {
    double v = 0;
    if (!TryStrToFloat(texto, v))
        throw EConvertError("'" + std::string(texto) + "' is not a valid floating point value");
    return v;
}

std::string FloatToStr(double valor, char sep) {
    if (std::isnan(valor))
        return "NAN";
    if (std::isinf(valor))
        return valor < 0 ? "-INF" : "INF";
    // Negative zero also compares equal to 0, so it prints without a sign.
    if (valor == 0)
        return "0";
    // 15 algarismos significativos já arredondados, com o expoente depois do arredondamento.
    char buf[64];
    // One digit before the point and 14 after make the 15 significant digits. 1500 gives
    // "1.50000000000000e+03", reduced below to digits "15" and exponent 3.
    auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::scientific, 14);
    std::string_view s(buf, r.ptr - buf);
    const size_t posE = s.find('e');
    std::string digitos;
    for (char c : s.substr(0, posE))
        if (c != '.')
            digitos += c;
    int expoente = 0;
    std::string_view expTxt = s.substr(posE + 1);
    // from_chars does not accept a leading "+", which to_chars writes for non-negative exponents.
    if (!expTxt.empty() && expTxt[0] == '+')
        expTxt.remove_prefix(1);
    std::from_chars(expTxt.data(), expTxt.data() + expTxt.size(), expoente);
    while (digitos.size() > 1 && digitos.back() == '0')
        digitos.pop_back();

    std::string out = valor < 0 ? "-" : "";
    // The exponent is tested after rounding, so a value that rounds up to 1E15 already takes this
    // form.
    if (expoente >= 15 || expoente < -5) {
        out += digitos[0];
        if (digitos.size() > 1) {
            out += sep;
            out += digitos.substr(1);
        }
        out += 'E';
        out += IntToStr(expoente);
    } else if (expoente >= 0) {
        // An exponent of 3 means four integer digits, so "15" is padded to "1500"; "125" with
        // exponent 1 is split into "12" and "5".
        const size_t nInt = static_cast<size_t>(expoente) + 1;
        if (digitos.size() <= nInt) {
            out += digitos + std::string(nInt - digitos.size(), '0');
        } else {
            out += digitos.substr(0, nInt);
            out += sep;
            out += digitos.substr(nInt);
        }
    } else {
        // Exponent -5 puts four zeros after the separator, so 0.00001 is the smallest power of ten
        // written without "E".
        out += '0';
        out += sep;
        out += std::string(static_cast<size_t>(-expoente - 1), '0');
        out += digitos;
    }
    return out;
}

std::string FloatToStr(double valor) {
    return FloatToStr(valor, DecimalSeparator());
}

// Only the position of the first "." and the mask's length matter. "00.000" asks for two integer
// digits and three places, so 1.5 becomes "01", the separator and "500".
std::string FormatFloat(std::string_view mascara, double valor) {
    constexpr int MaxCasas = 100;
    const size_t ponto = mascara.find('.');
    const int minInteiros =
        static_cast<int>(ponto == std::string_view::npos ? mascara.size() : ponto);
    const int casas =
        ponto == std::string_view::npos ? 0 : static_cast<int>(mascara.size() - ponto - 1);
    if (!std::isfinite(valor))
        return FloatToStr(valor);
    // Máscara longa demais: casas além de um double não existem; e o texto só é
    // lido quando to_chars coube no espaço (senão o buffer não foi preenchido).
    char buf[512];
    // The largest double has 309 integer digits; with the point and 100 places that is 410
    // characters, within the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed,
                           std::min(casas, MaxCasas));
    if (r.ec != std::errc())
        return FloatToStr(valor);
    std::string s(buf, r.ptr);
    const size_t p = s.find('.');
    std::string inteiros = s.substr(0, p);
    std::string frac = p == std::string::npos ? "" : s.substr(p + 1);
    // Places beyond the 100 requested from to_chars are filled here: a mask with 120 gets 20 more
    // zeros.
    if (static_cast<int>(frac.size()) < casas)
        frac.append(static_cast<size_t>(casas) - frac.size(), '0');
    if (static_cast<int>(inteiros.size()) < minInteiros)
        inteiros.insert(0, static_cast<size_t>(minInteiros) - inteiros.size(), '0');
    // Um valor que arredonda para zero sai sem sinal, como no visor da balança.
    const bool zero = (inteiros + frac).find_first_not_of('0') == std::string::npos;
    // The zero test runs on the rounded digits: -0.0004 under "0.000" loses its sign, while
    // -0.0006 becomes -0.001 and keeps it.
    std::string out = (valor < 0 && !zero) ? "-" : "";
    out += inteiros;
    if (casas > 0) {
        out += DecimalSeparator();
        out += frac;
    }
    return out;
}

std::string DataUtc(std::chrono::system_clock::time_point instante) {
    using namespace std::chrono;
    // O calendário do C++: sem gmtime, o mesmo em todo sistema.
    const auto ms = floor<milliseconds>(instante);
    // floor, unlike truncation, keeps the time of day non-negative before 1970: one millisecond
    // before the epoch falls on 1969-12-31 at 23:59:59.999.
    const auto dia = floor<days>(ms);
    const year_month_day data{dia};
    const hh_mm_ss hora{ms - dia};
    // These masks have no ".", so the user's decimal separator cannot enter the date.
    const auto dois = [](auto n) { return FormatFloat("00", static_cast<double>(n)); };
    return FormatFloat("0000", static_cast<int>(data.year())) + "-" +
           dois(static_cast<unsigned>(data.month())) + "-" +
           dois(static_cast<unsigned>(data.day())) + "T" + dois(hora.hours().count()) + ":" +
           dois(hora.minutes().count()) + ":" + dois(hora.seconds().count()) + "." +
           FormatFloat("000", static_cast<double>(hora.subseconds().count())) + "Z";
}

std::optional<std::chrono::system_clock::time_point> LerDataUtc(std::string_view t) {
    // AAAA-MM-DDTHH:MM:SS[.mmm]Z
    if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
        t[16] != ':' || t.back() != 'Z')
        return std::nullopt;
    int32_t a = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The digit test is needed because TryStrToInt alone would accept " 1", "+1" or "x1" as a
    // two-character field.
    const auto campo = [&](size_t de, size_t n, int32_t& v) {
        const std::string_view p = t.substr(de, n);
        return std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
               TryStrToInt(p, v);
    };
    if (!campo(0, 4, a) || !campo(5, 2, m) || !campo(8, 2, d) || !campo(11, 2, h) ||
        !campo(14, 2, mi) || !campo(17, 2, s))
        return std::nullopt;
    // Only two lengths pass: 24 with exactly three millisecond digits, or 20 with none, where ms
    // stays 0.
    if (t.size() == 24) {
        if (t[19] != '.' || !campo(20, 3, ms))
            return std::nullopt;
    } else if (t.size() != 20) {
        return std::nullopt;
    }
    const std::chrono::year_month_day dia{std::chrono::year(a),
                                          std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // O relógio do sistema conta nanossegundos: fora de uns três séculos em volta de
    // 1970 a conta estoura. Uma leitura de antes de 1970 ou depois de 2200 não é hora.
    if (!dia.ok() || a < 1970 || a > 2200 || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    // Second 60 is accepted and carries over: 23:59:60 becomes 00:00:00 of the next day.
    return std::chrono::sys_days(dia) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s) + std::chrono::milliseconds(ms);
}

} // namespace zelq
