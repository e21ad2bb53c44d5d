/*
 * Parses JSON text into a tree of TValorJson by recursive descent. LerJson starts a reader whose
 * Valor looks at the first character and hands over to the routine for an object, list, text or
 * number; objects and lists call Valor again for what they hold. All of them share one position,
 * fPos, which moves past what was accepted. A false from any of them travels up to Tudo, which
 * then returns nothing rather than a partial tree. The accessors afterwards check the stored type
 * and never convert between types.
 */
#include "platform/LerJson.h"

#include "platform/Conversao.h"

namespace zelq {

namespace {

// Bounds the recursion, so a long run of "[" cannot exhaust the stack. The outermost value has
// depth 0: 32 nested levels are accepted and the 33rd is refused.
constexpr int ProfundidadeMaxima = 32;

// The ranges choose one to four bytes: U+00E9 falls in the second and becomes C3 A9. The caller
// has already replaced lone surrogates, and a combined pair cannot exceed U+10FFFF.
void AcrescentarUtf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Holds only a view, so the text must outlive the reader. The position is never reset: one reader
// serves one parse.
class TLeitorJson {
public:
    explicit TLeitorJson(std::string_view t) : fTexto(t) {}

    std::optional<TValorJson> Tudo() {
        TValorJson v;
        if (!Valor(v, 0))
            return std::nullopt;
        Brancos();
        // Only white space may follow the value, so "1 2" is refused.
        if (fPos != fTexto.size())
            return std::nullopt;
        return v;
    }

private:
    std::string_view fTexto;
    size_t fPos = 0;

    void Brancos() {
        while (fPos < fTexto.size() && (fTexto[fPos] == ' ' || fTexto[fPos] == '\t' ||
                                        fTexto[fPos] == '\n' || fTexto[fPos] == '\r'))
            ++fPos;
    }
    // Skips white space even when the character does not match, but consumes the character only on
    // a match.
    bool Vem(char c) {
        Brancos();
        if (fPos < fTexto.size() && fTexto[fPos] == c) {
            ++fPos;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: "truex" passes here and fails in the caller, which
    // finds "x" where a comma, a closing bracket or the end must be.
    bool Palavra(std::string_view p) {
        if (fTexto.substr(fPos, p.size()) != p)
            return false;
        fPos += p.size();
        return true;
    }

    bool Valor(TValorJson& v, int profundidade) {
        Brancos();
        if (fPos >= fTexto.size())
            return false;
        const char c = fTexto[fPos];
        if (c == '{')
            return profundidade < ProfundidadeMaxima && Objeto(v, profundidade + 1);
        if (c == '[')
            return profundidade < ProfundidadeMaxima && Lista(v, profundidade + 1);
        if (c == '"') {
            v.fTipo = TValorJson::TTipo::Texto;
            return Texto(v.fTexto);
        }
        if (Palavra("true") || Palavra("false")) {
            v.fTipo = TValorJson::TTipo::Logico;
            // The last two letters already passed tell the words apart: "ue" for true, "se" for
            // false.
            v.fLogico = fTexto[fPos - 1] == 'e' && fTexto[fPos - 2] == 'u';
            return true;
        }
        // Leaves the value as it was constructed, so callers must hand in a fresh TValorJson.
        if (Palavra("null"))
            return true;
        return Numero(v);
    }

    bool Objeto(TValorJson& v, int profundidade) {
        // Valor only looked at the opening brace; it is consumed here.
        ++fPos;
        v.fTipo = TValorJson::TTipo::Objeto;
        if (Vem('}'))
            return true;
        // After a comma another field is mandatory, so {"a":1,} is refused.
        do {
            Brancos();
            std::string nome;
            if (fPos >= fTexto.size() || fTexto[fPos] != '"' || !Texto(nome) || !Vem(':'))
                return false;
            TValorJson campo;
            if (!Valor(campo, profundidade))
                return false;
            // Repeated names are all kept, in the order of the text; Campo settles which one
            // counts.
            v.fCampos.emplace_back(std::move(nome), std::move(campo));
        } while (Vem(','));
        return Vem('}');
    }

    bool Lista(TValorJson& v, int profundidade) {
        ++fPos;
        v.fTipo = TValorJson::TTipo::Lista;
        if (Vem(']'))
            return true;
        do {
            TValorJson item;
            // In "[1,]" the closing bracket reaches Numero, which finds no digit and refuses it.
            if (!Valor(item, profundidade))
                return false;
            v.fItens.push_back(std::move(item));
        } while (Vem(','));
        return Vem(']');
    }

    // On a bad digit the position stays partway through the four, so a caller that wants to go on
    // must restore it.
    bool Hex4(uint32_t& c) {
        if (fPos + 4 > fTexto.size())
            return false;
        c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = fTexto[fPos++];
            c <<= 4;
            if (Digito(h))
                c |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                c |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                c |= static_cast<uint32_t>(h - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool Texto(std::string& s) {
        ++fPos; // a aspa
        while (fPos < fTexto.size()) {
            const char c = fTexto[fPos++];
            if (c == '"')
                return true;
            // Control bytes must come escaped; a raw line break inside a text refuses the
            // document.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                s.push_back(c);
                continue;
            }
            if (fPos >= fTexto.size())
                return false;
            const char e = fTexto[fPos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                s.push_back(e);
                break;
            case 'b':
                s.push_back('\b');
                break;
            case 'f':
                s.push_back('\f');
                break;
            case 'n':
                s.push_back('\n');
                break;
            case 'r':
                s.push_back('\r');
                break;
            case 't':
                s.push_back('\t');
                break;
            case 'u': {
                uint32_t u = 0;
                if (!Hex4(u))
                    return false;
                // Um par de substitutos vira um caractere; um meio par, o de troca.
                if (u >= 0xD800 && u <= 0xDBFF && fTexto.substr(fPos, 2) == "\\u") {
                    // The second escape is read on trial. D83D followed by DE00 gives 0x10000 +
                    // (0x3D << 10) + 0x200 = 0x1F600. When it is not a low half, the position goes
                    // back and the loop treats that escape by itself.
                    const size_t volta = fPos;
                    fPos += 2;
                    uint32_t baixo = 0;
                    if (Hex4(baixo) && baixo >= 0xDC00 && baixo <= 0xDFFF)
                        u = 0x10000 + ((u - 0xD800) << 10) + (baixo - 0xDC00);
                    else
                        fPos = volta;
                }
                // Catches a low half that came first as well as a high half left without its pair.
                if (u >= 0xD800 && u <= 0xDFFF)
                    u = 0xFFFD;
                AcrescentarUtf8(s, u);
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    // A gramática do JSON (-?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?), convertida sem locale.
    bool Numero(TValorJson& v) {
        const size_t inicio = fPos;
        if (fPos < fTexto.size() && fTexto[fPos] == '-')
            ++fPos;
        const auto digitos = [this] {
            const size_t antes = fPos;
            while (fPos < fTexto.size() && Digito(fTexto[fPos]))
                ++fPos;
            return fPos - antes;
        };
        const size_t inteiros = digitos();
        // A leading zero is valid only by itself: "0" and "0.5" pass, "01" does not, and neither
        // does a lone "-".
        if (inteiros == 0 || (inteiros > 1 && fTexto[fPos - inteiros] == '0'))
            return false;
        if (fPos < fTexto.size() && fTexto[fPos] == '.') {
            ++fPos;
            if (digitos() == 0)
                return false;
        }
        if (fPos < fTexto.size() && (fTexto[fPos] == 'e' || fTexto[fPos] == 'E')) {
            ++fPos;
            if (fPos < fTexto.size() && (fTexto[fPos] == '+' || fTexto[fPos] == '-'))
                ++fPos;
            if (digitos() == 0)
                return false;
        }
        v.fTipo = TValorJson::TTipo::Numero;
        // The slice has already passed the grammar; if the conversion still refuses it, the whole
        // parse fails.
        return TryStrToFloat(fTexto.substr(inicio, fPos - inicio), v.fNumero, '.');
    }
};

const TValorJson* TValorJson::Campo(std::string_view nome) const {
    // Searches from the end, so the last of repeated names wins: {"a":1,"a":2} gives 2. A value
    // that is not an object has no fields and gives null.
    for (auto i = fCampos.rbegin(); i != fCampos.rend(); ++i)
        if (i->first == nome)
            return &i->second;
    return nullptr;
}

std::optional<double> TValorJson::Numero() const {
    if (fTipo != TTipo::Numero)
        return std::nullopt;
    return fNumero;
}

std::optional<bool> TValorJson::Logico() const {
    if (fTipo != TTipo::Logico)
        return std::nullopt;
    return fLogico;
}

// The pointer leads into this value and is good only while the value exists and is not changed.
const std::string* TValorJson::Texto() const {
    return fTipo == TTipo::Texto ? &fTexto : nullptr;
}

std::optional<double> TValorJson::NumeroEm(std::string_view nome) const {
    const TValorJson* c = Campo(nome);
    // An absent field and one of another type look the same to the caller.
    return c ? c->Numero() : std::nullopt;
}

std::optional<bool> TValorJson::LogicoEm(std::string_view nome) const {
    const TValorJson* c = Campo(nome);
    return c ? c->Logico() : std::nullopt;
}

// An empty result may mean absent, another type or a text that is really empty; Campo followed by
// Texto tells them apart.
std::string TValorJson::TextoEm(std::string_view nome) const {
    const TValorJson* c = Campo(nome);
    const std::string* t = c ? c->Texto() : nullptr;
    return t ? *t : std::string();
}

std::optional<TValorJson> LerJson(std::string_view texto) {
    // The tree keeps its own strings, so the source text may go away after the return.
    return TLeitorJson(texto).Tudo();
}

} // namespace zelq
