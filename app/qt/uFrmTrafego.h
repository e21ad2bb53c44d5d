// A janela "Tráfego": o que passa pela porta da interface "Serial", linha a linha
// no formato da captura, enquanto a leitura roda. Não é modal; a janela principal
// a abre (Ctrl+T) e a liga à porta da interface atual.
#pragma once

#include "janela/RegistroDeTrafego.h"

#include <QWidget>

#include <string>

class QPlainTextEdit;
class QPushButton;

namespace zelq {

class TFTrafego : public QWidget, public IOuvinteDeTrafego {
    Q_OBJECT
public:
    // As linhas mais antigas saem quando passa disso.
    static constexpr int MaximoDeLinhas = 5000;

    explicit TFTrafego(QWidget* parent = nullptr);

    QPlainTextEdit* Texto;
    QPushButton* btPausar;
    QPushButton* btLimpar;
    QPushButton* btSalvar;

    // Os fatos do cabeçalho de "Salvar…" e o começo da contagem do tempo, uma vez
    // por registro: na primeira vez que a janela acompanha uma porta e depois de
    // "Limpar". Fechar e abrir a janela de novo continua o mesmo registro; uma
    // porta ou linha diferente vira uma linha de evento.
    void Comecar(const TFatosDaCaptura& fatos);
    // "Limpar": um registro novo, com relógio e cabeçalho a partir de agora.
    void Limpar();
    void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;
    // Para quem entrega o tráfego noutra thread (o laço de leitura): cada pedaço
    // chega a esta janela pela fila de eventos dela.
    IOuvinteDeTrafego* OuvinteDeOutraThread() { return &fDeOutraThread; }
    // O cabeçalho e as linhas mostradas, no formato da captura; um erro vai para a
    // caixa de erro e dá falso.
    bool SalvarEm(const std::string& caminho);

private:
    class TDeOutraThread : public IOuvinteDeTrafego {
    public:
        explicit TDeOutraThread(TFTrafego* janela) : fJanela(janela) {}
        void Trafego(const TPedacoDeTrafego& pedaco) noexcept override;

    private:
        TFTrafego* fJanela;
    };

    void Salvar();
    // As linhas do registro no fim do texto, seguindo o fim.
    void Acrescentar(std::string linhas);
    void PausarOuContinuar(bool pausado);

    TRegistroDeTrafego fRegistro;
    TDeOutraThread fDeOutraThread{this};
};

} // namespace zelq
