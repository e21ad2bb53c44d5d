// Conversões entre números e textos com o separador decimal explícito.
// Nada aqui usa strtod, printf ou streams: o Qt muda o locale C na partida e o
// resultado deles mudaria junto. Tudo parte de std::from_chars/std::to_chars.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelq {

// Separador decimal do usuário (SeparadorDoSistema), lido na primeira chamada.
char DecimalSeparator();
// Troca o separador (testes e ferramentas); vale para todo o programa.
void SetDecimalSeparator(char separador);

std::string IntToStr(int64_t valor);
// Um contador sem sinal como ele é (nunca o negativo que os mesmos bits dariam em int64).
std::string UIntToStr(uint64_t valor);

// Resultado de uma conversão: um texto com forma de número cujo valor não cabe
// (estouro) não é um número convertido, nunca vira 0.
enum class TConversao : uint8_t { Ok, NaoNumero, ForaDaFaixa };

// Inteiro de 32 bits: brancos à esquerda, sinal opcional, dígitos decimais ou,
// após "$", "x", "X", "0x" ou "0X", hexadecimais. Nada depois dos dígitos.
TConversao ConverterInteiro(std::string_view texto, int32_t& valor);
bool TryStrToInt(std::string_view texto, int32_t& valor);
int32_t StrToInt(std::string_view texto); // lança EConvertError

// Decimal: brancos, sinal, dígitos com no máximo um separador (o separador
// sozinho vale 0), expoente opcional, brancos. Só o separador dado é aceito.
// Estouro ("1e400") não converte; um valor pequeno demais (subnormal) vale 0.
TConversao ConverterDecimal(std::string_view texto, double& valor, char separador);
bool TryStrToFloat(std::string_view texto, double& valor, char separador);
bool TryStrToFloat(std::string_view texto, double& valor);
double StrToFloat(std::string_view texto); // lança EConvertError

// Texto mais curto com até 15 algarismos significativos, sem zeros à direita;
// o separador só aparece quando há parte fracionária. Expoente ("1E15") fora
// de 0,00001 <= |v| < 1E15.
std::string FloatToStr(double valor, char separador);
std::string FloatToStr(double valor);

// Máscara de zeros como "00.000": mínimo de dígitos inteiros, casas exatas,
// arredondado; o "." da máscara vira o separador do usuário. Mais de 100 casas
// saem como zeros.
std::string FormatFloat(std::string_view mascara, double valor);

// "2026-12-16T07:30:00.123Z": o instante em UTC, com milissegundos.
std::string DataUtc(std::chrono::system_clock::time_point instante);
// O inverso: "AAAA-MM-DDTHH:MM:SS[.mmm]Z", de 1970 a 2200 (fora disso, ou noutra
// forma, nada: o relógio em nanossegundos estouraria).
std::optional<std::chrono::system_clock::time_point> LerDataUtc(std::string_view texto);

} // namespace zelq
