// As janelas da biblioteca simulada: a de configuração e a do erro. Uma
// implementação por toolkit (o Qt do programa que a carregou, no Linux; o Win32,
// no Windows); a simulação não conhece nenhuma.
#pragma once

#include <cstdint>
#include <string>

namespace zelq::simulador {

inline constexpr const char* Titulo = "PcScale (simulador)";
inline constexpr const char* NomeModelo = "Simulador ZELQ (sem balança)";

struct TEstadoOferecido {
    double codigo; // -1: o ciclo automático
    const char* texto;
};
// Os estados que a janela oferece, na ordem da lista.
inline constexpr TEstadoOferecido EstadosOferecidos[] = {
    {-1, "Automático (oscila e assenta)"},
    {2, "Estável"},
    {1, "Oscilando"},
    {0, "Falha"},
    {3, "Sobrecarga"},
    {4, "Não previsto"},
};

struct TAjuste {
    double estadoFixo = -1; // -1: oscila e assenta a cada produto
    int32_t pesoFixo = -1;  // gramas; -1: os produtos do ciclo
};

// Há como mostrar janelas (no Linux, só num programa Qt com widgets).
bool TemJanelas();
// A janela de configuração, filha da janela dada; verdadeiro quando o operador
// confirmou (e então o ajuste é o escolhido).
bool Configurar(uintptr_t janela, TAjuste& ajuste);
// A caixa do erro, filha da janela dada.
void MostrarErro(uintptr_t janela, const std::string& texto);

} // namespace zelq::simulador
