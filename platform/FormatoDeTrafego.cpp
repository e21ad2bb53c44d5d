/*
 * Turns captured pieces of serial traffic into text lines and reads such text back. On the way out
 * a piece becomes lines with the time, a direction mark, the bytes in hex and a printable column;
 * an event becomes one line of plain text. On the way in the same Ascii helper rebuilds the
 * printable column from the hex and compares the two, so a line whose halves disagree is refused.
 * Reading is all or nothing: the first bad line throws with its number.
 */
#include "platform/FormatoDeTrafego.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Texto.h"

#include <algorithm>

namespace zelq {

namespace {

// "0.203": segundos com três casas e ponto, em qualquer locale.
std::string Segundos(int64_t ms) {
    // A negative remainder would put a minus sign among the decimals, so times before the start
    // count as zero.
    if (ms < 0)
        ms = 0;
    std::string milesimos = IntToStr(ms % 1000);
    // Pads to three places: 1005 ms leaves "5", which becomes "005" and gives "1.005".
    milesimos.insert(0, 3 - milesimos.size(), '0');
    return IntToStr(ms / 1000) + "." + milesimos;
}

std::string Ascii(std::string_view bytes) {
    std::string s(bytes);
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '.';
    return s;
}

// Um evento vai numa linha só: quebras viram espaço.
std::string UmaLinha(std::string_view texto) {
    std::string s(texto);
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    return s;
}

// Accepts lowercase letters only; an uppercase A to F gives -1 and makes LerBytes refuse the line.
int ValorHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool LerSegundos(std::string_view texto, int64_t& ms) {
    const size_t ponto = texto.find('.');
    // Exactly three decimals are required: in "0.203" the point is at 1 and the size is 5.
    if (ponto == std::string_view::npos || ponto == 0 || texto.size() != ponto + 4)
        return false;
    const std::string_view inteiros = texto.substr(0, ponto), casas = texto.substr(ponto + 1);
    // Twelve digits at most keep the value in milliseconds under 10^15, well inside int64_t.
    if (inteiros.size() > 12 ||
        inteiros.find_first_not_of("0123456789") != std::string_view::npos ||
        casas.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    ms = 0;
    for (char c : inteiros)
        ms = ms * 10 + (c - '0');
    ms = ms * 1000 + StrToInt(casas);
    return true;
}

// "02 30 31  |.01|" -> os bytes; falso quando a forma não é essa.
bool LerBytes(std::string_view texto, std::string& bytes) {
    const size_t barra = texto.find("  |");
    // The minimum size makes the closing bar a different character from the opening one.
    if (barra == std::string_view::npos || texto.back() != '|' || texto.size() < barra + 4)
        return false;
    const std::string_view hex = texto.substr(0, barra);
    // n bytes take 3n - 1 characters: "02 30 31" has 8, and 8 + 1 divides by 3. This also
    // guarantees that hex[i + 1] exists in the loop below.
    if (hex.empty() || (hex.size() + 1) % 3 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 3) {
        const int alto = ValorHex(hex[i]), baixo = ValorHex(hex[i + 1]);
        if (alto < 0 || baixo < 0 || (i + 2 < hex.size() && hex[i + 2] != ' '))
            return false;
        bytes += static_cast<char>(alto * 16 + baixo);
    }
    return texto.substr(barra + 3, texto.size() - barra - 4) == Ascii(bytes);
}

} // namespace

std::string CabecalhoDeTrafego(const TFatosDaCaptura& f) {
    // A line break inside a field would end the comment line early and leave the rest to be read
    // as data, hence UmaLinha on each text.
    return std::string(PrimeiraLinhaDoTrafego) + "\n# porta=" + UmaLinha(f.porta) +
           " dispositivo=" + UmaLinha(f.dispositivo) + " modelo=" + UmaLinha(f.modelo) +
           " linha=" + UmaLinha(f.linha) + " inicio=" + DataUtc(f.inicio) + "\n";
}

std::string LinhasDeTrafego(std::chrono::steady_clock::duration desdeOInicio,
                            const TPedacoDeTrafego& p) {
    const std::string tempo =
        Segundos(std::chrono::duration_cast<std::chrono::milliseconds>(desdeOInicio).count());
    if (p.sentido == TSentido::Evento)
        return tempo + " = " + UmaLinha(p.dados) + "\n";
    std::string linhas;
    // A piece of 70 bytes gives lines of 32, 32 and 6 bytes, all with the same time; a piece
    // without bytes gives no line.
    for (size_t i = 0; i < p.dados.size(); i += BytesPorLinhaDeTrafego) {
        const std::string_view parte = std::string_view(p.dados).substr(i, BytesPorLinhaDeTrafego);
        linhas += tempo + " " + static_cast<char>(p.sentido) + " " + BytesEmHex(parte, " ") +
                  "  |" + Ascii(parte) + "|\n";
    }
    return linhas;
}

std::vector<TLinhaDeTrafego> LerTrafego(std::string_view texto) {
    std::vector<TLinhaDeTrafego> linhas;
    size_t inicio = 0;
    // Blank and comment lines count too, so the number in an error matches what a text editor
    // shows.
    for (int numero = 1; inicio < texto.size(); ++numero) {
        size_t fim = texto.find('\n', inicio);
        if (fim == std::string_view::npos)
            fim = texto.size();
        std::string_view linha = texto.substr(inicio, fim - inicio);
        inicio = fim + 1;
        if (!linha.empty() && linha.back() == '\r')
            linha.remove_suffix(1);
        if (numero == 1) {
            if (linha != PrimeiraLinhaDoTrafego)
                throw EZelqErro("linha 1: não começa com \"" + std::string(PrimeiraLinhaDoTrafego) +
                                "\"");
            continue;
        }
        if (linha.empty() || linha.front() == '#')
            continue;
        TLinhaDeTrafego l;
        const size_t espaco = linha.find(' ');
        // The size is checked before the fixed positions are read; at least one character must
        // follow the mark and its space.
        bool certa = espaco != std::string_view::npos && linha.size() > espaco + 3 &&
                     linha[espaco + 2] == ' ' && LerSegundos(linha.substr(0, espaco), l.ms);
        if (certa) {
            const char sentido = linha[espaco + 1];
            const std::string_view resto = linha.substr(espaco + 3);
            if (sentido == '=') {
                l.sentido = TSentido::Evento;
                l.dados = std::string(resto);
            } else if (sentido == '>' || sentido == '<') {
                // The mark is the enum value itself, which LinhasDeTrafego writes with the
                // opposite cast.
                l.sentido = static_cast<TSentido>(sentido);
                certa = LerBytes(resto, l.dados);
            } else {
                certa = false;
            }
        }
        if (!certa)
            throw EZelqErro("linha " + IntToStr(numero) +
                            ": linha de dados malformada: " + std::string(linha.substr(0, 80)));
        linhas.push_back(std::move(l));
    }
    // Only an empty text reaches this throw, since the loop has already checked the first line of
    // any other. A file with just its header returns an empty list.
    if (linhas.empty() &&
        texto.substr(0, std::string_view(PrimeiraLinhaDoTrafego).size()) != PrimeiraLinhaDoTrafego)
        throw EZelqErro("linha 1: não começa com \"" + std::string(PrimeiraLinhaDoTrafego) + "\"");
    return linhas;
}

} // namespace zelq
