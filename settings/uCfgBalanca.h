// Configuração serial da interface "Serial", guardada em ZELQ.INI, seção
// BALANCA. Ler completa o arquivo com as chaves que faltam e nunca reescreve uma
// que já está lá: um valor que não se lê (uma nota depois do número, um texto
// longo demais) fica intacto, esta execução usa o padrão e o aviso diz isso.
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "protocol/ConfiguracaoDaBalanca.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelq {

class TIniFile;

// As seis chaves como texto: o que o arquivo guardava (Carregar) ou o que gravar
// como está, sem passar pelos campos (Gravar). Nada: a chave faltava, ou vale o
// campo.
struct TTextosDaBalanca {
    std::optional<std::string> modelo, porta, bps, bits, paridade, stop;
};

struct TCfgBalanca {
    std::string modelo;
    std::string porta;
    // Como está no arquivo: um valor fora dos limites é recusado só na ativação.
    TParametrosDeLinha linha;
    // PAUSA (FIXA ou ADAPTATIVA): só quando está no arquivo; a leitura nunca a
    // acrescenta e Gravar não a toca. Sem ela, cada frente usa o seu padrão.
    std::optional<TPausaDoPedido> pausa;
    // As seis chaves como o arquivo as guardava na última Carregar (depois de
    // completado): o diálogo grava de volta, byte a byte, as que o operador não mudou.
    TTextosDaBalanca guardados;

    // Lê as seis chaves (com os padrões) e acrescenta, numa gravação só, as que
    // faltam. Essa gravação é de boa vontade: se falha, vira aviso e a leitura
    // segue. Um arquivo que existe e não pode ser lido ainda lança. Devolve o que
    // há a dizer ao operador, uma linha por assunto (um valor guardado que não se
    // lê, as chaves que não puderam ser acrescentadas): quem mostra é a frente.
    std::vector<std::string> Carregar();
    // Grava as seis chaves a partir dos campos (gravação explícita: falha lança);
    // as que vêm em 'comoEstao' vão com esse texto.
    void Gravar(const TTextosDaBalanca& comoEstao = {}) const;
    static std::string ParidadeToStr(TZelqSerialParity p);
    static TZelqSerialParity StrToParidade(const std::string& texto);
    // O valor que o laço de leitura aplica; sem PAUSA no arquivo, a dada.
    TConfiguracaoDaBalanca Configuracao(TPausaDoPedido pausaPadrao = TPausaDoPedido::Fixa) const;
};

// Com gravar, uma chave que falta é acrescentada com o padrão (os números também
// quando estão vazios); uma que existe nunca é reescrita. A gravação lança.
std::string LerString(TIniFile& ini, const std::string& secao, const std::string& chave,
                      const std::string& padrao, bool gravar);
// "TOLEDO" -> "Toledo": primeira letra maiúscula, demais minúsculas (só ASCII).
std::string Capitalizar(const std::string& texto);
// Número com vírgula ou ponto, em qualquer locale: o ZELQ.INI anda entre
// máquinas e sessões SSH com separadores diferentes ("1,5" e "1.5" são 1,5).
bool TryNumeroEmQualquerSeparador(std::string_view texto, double& valor);
// O mesmo, lançando EConvertError no texto que não converte.
double NumeroEmQualquerSeparador(std::string_view texto);
// Só a forma que um operador escreve num valor decimal: dígitos com no máximo
// uma vírgula ou um ponto ("0,010", "2.5"); nada de sinal, expoente ("1e3") ou
// brancos no meio.
bool TryDecimalSimples(std::string_view texto, double& valor);

} // namespace zelq
