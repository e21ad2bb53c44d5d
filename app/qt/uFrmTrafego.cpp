/*
 * Shows serial traffic as text in a window of its own. A chunk from the reading thread enters
 * through TDeOutraThread, is queued to the window's thread, becomes lines in fRegistro and is
 * appended to the text box. The register keeps the header and formats the lines, while the text
 * box holds the lines on display; saving combines the two.
 */
#include "app/qt/uFrmTrafego.h"

#include "platform/Erros.h"
#include "platform/Mensagens.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>

namespace zelq {

// Qt::Window makes this a separate top-level window even though it has a parent, which still
// destroys it.
TFTrafego::TFTrafego(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FTrafego");
    setWindowTitle(QString::fromUtf8("Tráfego"));
    resize(640, 360);
    Texto = new QPlainTextEdit(this);
    Texto->setReadOnly(true);
    Texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    Texto->setMaximumBlockCount(MaximoDeLinhas);
    Texto->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    btPausar = new QPushButton("Pausar", this);
    btPausar->setCheckable(true);
    btLimpar = new QPushButton("Limpar", this);
    btSalvar = new QPushButton(QString::fromUtf8("Salvar…"), this);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(btPausar);
    botoes->addWidget(btLimpar);
    botoes->addStretch();
    botoes->addWidget(btSalvar);
    auto* coluna = new QVBoxLayout(this);
    coluna->addWidget(Texto);
    coluna->addLayout(botoes);
    connect(btLimpar, &QPushButton::clicked, this, [this] { Limpar(); });
    connect(btPausar, &QPushButton::toggled, this,
            [this](bool pausado) { PausarOuContinuar(pausado); });
    connect(btSalvar, &QPushButton::clicked, this,
            [this] { ExecutarProtegido([this] { Salvar(); }); });
}

void TFTrafego::Comecar(const TFatosDaCaptura& fatos) {
    Acrescentar(fRegistro.Comecar(fatos));
}

void TFTrafego::Limpar() {
    Texto->clear();
    fRegistro.Limpar();
}

void TFTrafego::PausarOuContinuar(bool pausado) {
    btPausar->setText(pausado ? "Continuar" : "Pausar");
    Acrescentar(fRegistro.Pausar(pausado));
}

void TFTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    // A closed window drops the chunk before any line is formatted, so that traffic does not
    // appear when it is opened again.
    if (!isVisible())
        return;
    try {
        Acrescentar(fRegistro.Linhas(pedaco));
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

void TFTrafego::Acrescentar(std::string linhas) {
    // Text for a hidden window is discarded, so the window must be shown before Comecar for the
    // starting lines to appear.
    if (linhas.empty() || !isVisible())
        return;
    // Non-empty text must end in a line break, since its last character is removed: "a", break,
    // "b", break is appended as two lines with no blank one after them.
    linhas.pop_back(); // o appendPlainText já começa um parágrafo
    // Segue o fim, a menos que o operador tenha subido para ler algo.
    QScrollBar* barra = Texto->verticalScrollBar();
    // Measured before appending, because the new lines raise the maximum and the bar would no
    // longer seem to be at the end.
    const bool noFim = barra->value() == barra->maximum();
    Texto->appendPlainText(QString::fromUtf8(linhas.data(), static_cast<int>(linhas.size())));
    if (noFim)
        barra->setValue(barra->maximum());
}

bool TFTrafego::SalvarEm(const std::string& caminho) {
    // The lines come from the text box, so those already pushed out by the 5000-line limit are not
    // saved.
    const auto erro = fRegistro.SalvarEm(caminho, Texto->toPlainText().toStdString());
    if (erro)
        ExibirMensagem(*erro, NomeAplicacao, TIconeMensagem::Erro);
    return !erro;
}

void TFTrafego::Salvar() {
    const QString caminho = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("Salvar tráfego"), "trafego.txt",
        QString::fromUtf8("Captura zelq-trafego (*.txt);;Todos os arquivos (*)"));
    // Cancelling the file dialog gives an empty path, and nothing is written.
    if (!caminho.isEmpty())
        SalvarEm(caminho.toStdString());
}

void TFTrafego::TDeOutraThread::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        // The lambda carries its own copy of pedaco because it runs after this call has returned.
        // With the window as context, it runs in the window's thread and is dropped if the window
        // is destroyed first.
        QMetaObject::invokeMethod(
            fJanela, [janela = fJanela, pedaco] { janela->Trafego(pedaco); }, Qt::QueuedConnection);
    } catch (...) {
        // Sem memória para o evento: o pedaço fica de fora da janela, a leitura segue.
    }
}

} // namespace zelq
