// Os bytes de controle dos protocolos e a forma dos quadros dos protocolos de
// pacote (Toledo, Filizola): onde um quadro começa e acaba, para a decodificação
// e para a pausa adaptativa reconhecerem a mesma coisa.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zelq {

inline constexpr char ENQ = '\x05';
inline constexpr char STX = '\x02';
inline constexpr char ETX = '\x03';
inline constexpr char CR = '\x0D';

// O campo de peso de um quadro: cinco caracteres (01250, 1.250). Sem o STX, só um
// número que enche o campo é peso; menos que isso é a cauda de um quadro que
// começou antes da purga (35 30 03 é o que sobra de 01250).
inline constexpr size_t CampoDePeso = 5;

struct TFormaDoQuadro {
    // Os bytes que fecham um quadro; vazio: o protocolo não tem fim conhecido.
    std::string_view fins;
    // Um quadro com corpo até este tamanho não se confunde com nada mais longo.
    size_t corpoCurto = SIZE_MAX;
};

// ETX, ou CR, fecha o quadro curto da Toledo (peso, sinal ou branco: até seis
// bytes); um corpo maior pode ser o começo de um quadro longo cujo byte de
// status vale ETX ou CR.
inline constexpr TFormaDoQuadro FormaToledo{"\x03\r", 6};
inline constexpr TFormaDoQuadro FormaFilizola{"\x03", SIZE_MAX};

// O corpo (sem STX nem o byte de fim) do último quadro inteiro: um STX, bytes
// que não são STX nem de fim, e um byte de fim. Bytes antes do primeiro STX
// nunca fecham um quadro. Só contam corpos até corpoMaximo.
std::optional<std::string_view> CorpoDoUltimoQuadro(std::string_view resposta,
                                                    std::string_view fins,
                                                    size_t corpoMaximo = SIZE_MAX);

enum class TFimDaLeitura : uint8_t {
    Falta,  // a resposta ainda não acabou
    Talvez, // um byte de fim chegou, mas o que vem depois pode ser do mesmo quadro
    Inteiro // um quadro inteiro da forma chegou: não há o que esperar
};
TFimDaLeitura AvaliarResposta(std::string_view resposta, const TFormaDoQuadro& forma);

} // namespace zelq
