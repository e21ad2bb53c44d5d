/*
 * Converts parity and stop bits between enum, letter, name and number, and derives from a set of
 * line parameters its notation, its validity and its byte time. The parity conversions all search
 * one table, so both directions agree. Reading back text or a letter that is not recognised gives
 * an empty optional, not a default.
 */
#include "platform/ParametrosDeLinha.h"

#include "platform/Conversao.h"
#include "platform/Texto.h"

namespace zelq {

namespace {

struct TParidade {
    TZelqSerialParity paridade;
    char letra;
    const char* nome;
};
// The None entry must stay first: DaParidade falls back to it for a value that is not in the
// table.
constexpr TParidade Paridades[] = {
    {TZelqSerialParity::pNone, 'N', "Nenhum"}, {TZelqSerialParity::pOdd, 'O', "Odd"},
    {TZelqSerialParity::pEven, 'E', "Even"},   {TZelqSerialParity::pMark, 'M', "Mark"},
    {TZelqSerialParity::pSpace, 'S', "Space"},
};

const TParidade& DaParidade(TZelqSerialParity p) {
    for (const TParidade& x : Paridades)
        if (x.paridade == p)
            return x;
    return Paridades[0];
}

} // namespace

char LetraDaParidade(TZelqSerialParity paridade) {
    return DaParidade(paridade).letra;
}

std::optional<TZelqSerialParity> ParidadeDaLetra(char letra) {
    // Lowercase ASCII letters sit 32 above the uppercase ones: 'e' (101) becomes 'E' (69). Done by
    // hand, it does not depend on the locale.
    const char maiuscula = letra >= 'a' && letra <= 'z' ? static_cast<char>(letra - 32) : letra;
    for (const TParidade& x : Paridades)
        if (x.letra == maiuscula)
            return x.paridade;
    return std::nullopt;
}

const char* NomeDaParidade(TZelqSerialParity paridade) {
    return DaParidade(paridade).nome;
}

std::optional<TZelqSerialParity> ParidadeDoNome(std::string_view nome) {
    const std::string aparado = Trim(nome);
    // Tested before the table, where an empty name would match nothing.
    if (aparado.empty())
        return TZelqSerialParity::pNone;
    for (const TParidade& x : Paridades)
        if (SameText(aparado, x.nome))
            return x.paridade;
    return std::nullopt;
}

const char* TextoDoStop(TZelqSerialStop stop) {
    switch (stop) {
    case TZelqSerialStop::s1eMeio:
        return "1,5";
    case TZelqSerialStop::s2:
        return "2";
    case TZelqSerialStop::s1:
        break;
    }
    return "1";
}

double StopComoNumero(TZelqSerialStop stop) {
    switch (stop) {
    case TZelqSerialStop::s1eMeio:
        return 1.5;
    case TZelqSerialStop::s2:
        return 2;
    case TZelqSerialStop::s1:
        break;
    }
    return 1;
}

TZelqSerialStop StopDoNumero(double numero) {
    // Exact comparison: 1.5 gives 1.5, but so do 0 and 3.
    if (numero == 1)
        return TZelqSerialStop::s1;
    if (numero == 2)
        return TZelqSerialStop::s2;
    return TZelqSerialStop::s1eMeio;
}

std::optional<TZelqSerialStop> StopDoTexto(std::string_view texto) {
    // Compared exactly, with no trimming; both comma and point are accepted for one and a half.
    if (texto == "1")
        return TZelqSerialStop::s1;
    if (texto == "1,5" || texto == "1.5")
        return TZelqSerialStop::s1eMeio;
    if (texto == "2")
        return TZelqSerialStop::s2;
    return std::nullopt;
}

std::string TParametrosDeLinha::Texto() const {
    return IntToStr(bps) + " " + IntToStr(bits) + LetraDaParidade(paridade) + TextoDoStop(stop);
}

// Judges only the pairing of data bits and stop bits; the speed and the range of bits are not
// looked at here.
std::string TParametrosDeLinha::Problema() const {
    // Como o sistema: 1,5 stop bit só existe com 5 bits, e com 5 bits o CSTOPB
    // do UART faz 1,5, nunca 2.
    if (stop == TZelqSerialStop::s1eMeio && bits != 5)
        return "A linha só tem 1,5 stop bit com 5 bits de dados; com " + IntToStr(bits) +
               " bits use 1 ou 2 stop bits.";
    if (stop == TZelqSerialStop::s2 && bits == 5)
        return "Com 5 bits de dados a linha não tem 2 stop bits: use 1 ou 1,5.";
    return {};
}

int TParametrosDeLinha::BitsPorByte() const {
    // 8N1 gives 1 + 8 + 0 + 1 = 10; 7E2 gives 1 + 7 + 1 + 2 = 11; 5N1,5 gives 1 + 5 + 0 + 2 = 8.
    return 1 + bits + (paridade == TZelqSerialParity::pNone ? 0 : 1) +
           (stop == TZelqSerialStop::s1 ? 1 : 2);
}

std::chrono::nanoseconds TParametrosDeLinha::TempoDeByte() const {
    // Also keeps the division below from dividing by zero.
    if (bps <= 0)
        return std::chrono::nanoseconds::zero();
    // The product needs 64 bits: for 9600 8N1 it is 10,000,000,000, which divided by 9600 gives
    // 1,041,666 ns, rounded down.
    return std::chrono::nanoseconds(int64_t{BitsPorByte()} * 1000000000 / bps);
}

} // namespace zelq
