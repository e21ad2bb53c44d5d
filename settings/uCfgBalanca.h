// Configuração serial da interface "Serial", guardada em ZELQ.INI, seção
// BALANCA. Ler grava cada chave de volta, então o arquivo fica sempre completo.
#pragma once

#include "device/ZelqDevice.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zelq {

class TIniFile;

inline constexpr const char* ArquivoConfiguracao = "ZELQ.INI";

struct TCfgBalanca {
    std::string modelo;
    std::string porta;
    int32_t bps = 0;
    int32_t bits = 0;
    TZelqSerialParity paridade = TZelqSerialParity::pNone;
    TZelqSerialStop stopBits = TZelqSerialStop::s1;

    // Lê as seis chaves (com os padrões), gravando cada uma antes da próxima.
    void Carregar();
    // Grava as seis chaves a partir dos campos.
    void Gravar() const;
    static std::string ParidadeToStr(TZelqSerialParity p);
    static TZelqSerialParity StrToParidade(const std::string& texto);
};

std::string LerString(TIniFile& ini, const std::string& secao, const std::string& chave,
                      const std::string& padrao, bool gravar);
int32_t LerInteger(TIniFile& ini, const std::string& secao, const std::string& chave,
                   int32_t padrao, bool gravar);
// Aceita vírgula ou ponto; grava de volta o texto como estava quando ele já lê
// como o número, senão o número com o separador do locale.
double LerFloat(TIniFile& ini, const std::string& secao, const std::string& chave, double padrao,
                bool gravar);
// "TOLEDO" -> "Toledo": primeira letra maiúscula, demais minúsculas (só ASCII).
std::string Capitalizar(const std::string& texto);
// Número de stop bits -> enumeração: 1 é s1, 2 é s2, qualquer outro é s1eMeio.
TZelqSerialStop StopBitsDeNumero(double x);
// Número com vírgula ou ponto, em qualquer locale: o ZELQ.INI anda entre
// máquinas e sessões SSH com separadores diferentes ("1,5" e "1.5" são 1,5).
bool TryNumeroEmQualquerSeparador(std::string_view texto, double& valor);
// O mesmo, lançando EConvertError no texto que não converte.
double NumeroEmQualquerSeparador(std::string_view texto);

} // namespace zelq
