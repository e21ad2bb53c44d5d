// O que as janelas do Win32 têm em comum: a escala da tela, a fonte, a criação
// dos controles em medidas de 96 dpi, o texto em UTF-8 e o laço modal.
#pragma once

#include "platform/Mensagens.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace zelq {

// O dpi da janela: o do monitor em que ela está (o manifesto declara dpi por
// monitor); sem janela, ou num Windows anterior ao 10, o do sistema.
int DpiDe(HWND janela);
// Pixels de 96 dpi nos da janela.
int Escalar(HWND janela, int px);
// Tahoma 8 pt (11 px a 96 dpi), como as janelas do Qt; uma por dpi para o programa.
HFONT FonteDasJanelas(int dpi);
// Um controle filho, com a fonte e as medidas de 96 dpi escaladas; as medidas de
// 96 dpi ficam com ele, para AplicarDpi.
HWND CriarControle(HWND pai, const wchar_t* classe, std::string_view texto, DWORD estilo, int x,
                   int y, int largura, int altura, int id, DWORD estiloEstendido = 0);
// Uma janela de nível de cima com a área cliente do tamanho dado (em 96 dpi), no
// dpi do monitor em que ela abre.
HWND CriarJanela(const wchar_t* classe, std::string_view titulo, DWORD estilo, int largura,
                 int altura, HWND dono, void* dados);
// O WM_DPICHANGED (a janela passou a um monitor de outro dpi): a janela no
// retângulo que o Windows sugere, e cada controle de CriarControle nas medidas e
// na fonte do dpi novo. Quem tem medidas próprias (a barra, o que acompanha o
// tamanho) as refaz depois, pelo Escalar da janela.
void AplicarDpi(HWND janela, int dpi, const RECT& sugerido);
// Registra a classe uma vez; o procedimento acha o objeto em GWLP_USERDATA.
void RegistrarClasse(const wchar_t* classe, WNDPROC procedimento);

// No meio do dono, como as caixas, sem sair da área de trabalho (o dono é mais
// baixo que o diálogo, e a barra de título não pode ficar fora da tela).
void CentrarNoDono(HWND janela, HWND dono);

std::string TextoDe(HWND controle);
void DefinirTexto(HWND controle, std::string_view texto);

// O procedimento de uma janela que é de um objeto T: o objeto vem no
// lpCreateParams do CreateWindow e fica em GWLP_USERDATA; T::AoCriar recebe a
// janela e T::Tratar cada mensagem; antes do objeto e depois dele (zerado no
// WM_NCDESTROY, a última mensagem da janela), T::SemObjeto. Nenhuma exceção atravessa o user32:
// vira a caixa do relatório padrão.
template <class T> LRESULT CALLBACK ProcedimentoDe(HWND janela, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_NCCREATE) {
        auto* objeto = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
        ::SetWindowLongPtrW(janela, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(objeto));
        objeto->AoCriar(janela);
    }
    auto* objeto = reinterpret_cast<T*>(::GetWindowLongPtrW(janela, GWLP_USERDATA));
    if (!objeto)
        return T::SemObjeto(janela, msg, w, l);
    LRESULT resultado = 0;
    try {
        resultado = objeto->Tratar(msg, w, l);
    } catch (...) {
        RelatarExcecaoAtual();
    }
    // Depois desta, a janela não é mais de ninguém: o objeto pode sair.
    if (msg == WM_NCDESTROY)
        ::SetWindowLongPtrW(janela, GWLP_USERDATA, 0);
    return resultado;
}

// Uma mensagem da fila, na janela de cima de quem a recebe: Enter aperta o botão, e
// Tab, setas e Espaço andam entre os controles. Verdadeiro quando já tratou.
bool TratarTeclado(MSG& msg);
// Roda a janela como modal sobre o dono (desligado enquanto isso) até 'fim'.
// Um WM_QUIT no meio volta para a fila do laço de fora.
void LacoModal(HWND janela, HWND dono, const bool& fim);

} // namespace zelq
