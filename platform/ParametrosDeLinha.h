// Os parâmetros de uma linha serial (velocidade, bits de dados, paridade e stop
// bits) como um valor só: o texto de cada um nos dois sentidos (ZELQ.INI,
// diálogo, linha de comando, JSON, a notação "9600 8N1") e quais combinações a
// linha aceita.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelq {

enum class TZelqSerialParity : uint8_t { pNone, pOdd, pEven, pMark, pSpace };
enum class TZelqSerialStop : uint8_t { s1, s1eMeio, s2 };

// A letra da notação "8N1" e do termios: N, O, E, M, S.
char LetraDaParidade(TZelqSerialParity paridade);
// Em qualquer caixa; outra letra não é paridade.
std::optional<TZelqSerialParity> ParidadeDaLetra(char letra);
// O nome do ZELQ.INI, do diálogo e do --paridade: Nenhum, Odd, Even, Mark, Space.
const char* NomeDaParidade(TZelqSerialParity paridade);
// Em qualquer caixa e com brancos em volta; vazio é Nenhum; outro nome não é paridade.
std::optional<TZelqSerialParity> ParidadeDoNome(std::string_view nome);
inline constexpr const char* NomesDasParidades = "Nenhum, Odd, Even, Mark ou Space";

// "1", "1,5" ou "2", como a notação da linha e o diálogo escrevem.
const char* TextoDoStop(TZelqSerialStop stop);
double StopComoNumero(TZelqSerialStop stop);
// 1 e 2 são eles mesmos; qualquer outro número é 1,5 (a regra do ZELQ.INI).
TZelqSerialStop StopDoNumero(double numero);
// "1", "1,5", "1.5" ou "2"; outro texto não é stop bit.
std::optional<TZelqSerialStop> StopDoTexto(std::string_view texto);

// Os limites que a linha aceita, num lugar só: o dispositivo, as opções dos
// programas de terminal e o diálogo os usam.
inline constexpr int32_t BpsMinimo = 50;
inline constexpr int32_t BpsMaximo = 4000000;
inline constexpr int32_t BitsMinimo = 5;
inline constexpr int32_t BitsMaximo = 8;

// Os padrões (9600 8N1) são os valores iniciais do valor.
struct TParametrosDeLinha {
    int32_t bps = 9600;
    int32_t bits = 8;
    TZelqSerialParity paridade = TZelqSerialParity::pNone;
    TZelqSerialStop stop = TZelqSerialStop::s1;

    // "9600 8N1", "4800 7E2", "2400 5N1,5".
    std::string Texto() const;
    // Vazio quando a linha existe; senão o porquê, para seguir o texto do EINVAL.
    std::string Problema() const;
    // Bits na linha por byte: início, dados, paridade e stop (1,5 conta 2).
    int BitsPorByte() const;
    // Quanto um byte leva para passar pela linha (zero sem velocidade).
    std::chrono::nanoseconds TempoDeByte() const;
    bool operator==(const TParametrosDeLinha&) const = default;
};

} // namespace zelq
