/*
 * Shows serial traffic as timed text lines in a window and saves them to a text file. A piece goes
 * through Trafego, which turns it into lines offset from fInicio and then appends them or, while
 * paused, just counts them in fOmitidas. The window's own notes take the same path through Anotar.
 * fFatos holds the data for the saved header, while fAtual follows the port now in use.
 * TDeOutraThread is the entry for other threads: it queues the piece to the window, so the widgets
 * are touched in the thread that owns them.
 */
#include "app/uFrmTrafego.h"

#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Mensagens.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace zelq {

TFTrafego::TFTrafego(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("FTrafego");
    setWindowTitle(QString::fromUtf8("Tráfego"));
    resize(640, 360);
    Texto = new QPlainTextEdit(this);
    Texto->setReadOnly(true);
    Texto->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Past this limit Qt drops the oldest lines from the top, and a saved file holds just the
    // lines still in the box.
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

namespace {

// The start time is left out of the comparison, so the same port reported again with a new inicio
// does not count as a change.
bool MesmaPorta(const TFatosDaCaptura& a, const TFatosDaCaptura& b) {
    return a.porta == b.porta && a.dispositivo == b.dispositivo && a.modelo == b.modelo &&
           a.linha == b.linha;
}

} // namespace

// The first call fixes the header facts and the zero of the clock. Later calls leave both alone
// and add a note when the port facts differ from the last ones seen.
void TFTrafego::Comecar(const TFatosDaCaptura& fatos) {
    if (!fComecado) {
        fFatos = fAtual = fatos;
        fInicio = std::chrono::steady_clock::now();
        fComecado = true;
        return;
    }
    if (MesmaPorta(fatos, fAtual))
        return;
    // O cabeçalho é do começo do registro: o que mudou fica no lugar em que mudou.
    fAtual = fatos;
    Anotar("acompanhando porta=" + fatos.porta + " dispositivo=" + fatos.dispositivo +
           " modelo=" + fatos.modelo + " linha=" + fatos.linha);
}

// Starts a new record on the port in use: the header takes fAtual instead of the facts of the
// first port. Two clocks restart together, the steady one for line offsets and the system one for
// the time in the header. Zeroing fOmitidas keeps a later "Continuar" from reporting lines skipped
// before the clearing.
void TFTrafego::Limpar() {
    Texto->clear();
    fOmitidas = 0;
    fInicio = std::chrono::steady_clock::now();
    fFatos = fAtual;
    fFatos.inicio = std::chrono::system_clock::now();
}

// Runs from the button's toggled signal, when isChecked already has the new value. On resuming,
// the note therefore gets past the pause test in Trafego and lands where the gap is.
void TFTrafego::PausarOuContinuar(bool pausado) {
    btPausar->setText(pausado ? "Continuar" : "Pausar");
    if (pausado || fOmitidas == 0)
        return;
    const int omitidas = std::exchange(fOmitidas, 0);
    Anotar("pausa: " + IntToStr(omitidas) +
           (omitidas == 1 ? " linha deixada de fora" : " linhas deixadas de fora"));
}

// Sends the note as a piece of kind Evento, so it obeys the same visibility and pause rules as
// real traffic.
void TFTrafego::Anotar(const std::string& evento) {
    Trafego({std::chrono::steady_clock::now(), TSentido::Evento, evento});
}

void TFTrafego::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    if (!isVisible())
        return;
    try {
        std::string linhas = LinhasDeTrafego(pedaco.quando - fInicio, pedaco);
        if (btPausar->isChecked()) {
            // Counts line ends, not pieces: a piece that turns into three lines adds 3.
            fOmitidas += static_cast<int>(std::count(linhas.begin(), linhas.end(), '\n'));
            return;
        }
        linhas.pop_back(); // o appendPlainText já começa um parágrafo
        // Segue o fim, a menos que o operador tenha subido para ler algo.
        QScrollBar* barra = Texto->verticalScrollBar();
        // Must be read before the append, which can raise the maximum and make a bar that was at
        // the end look scrolled up.
        const bool noFim = barra->value() == barra->maximum();
        Texto->appendPlainText(QString::fromUtf8(linhas.data(), static_cast<int>(linhas.size())));
        if (noFim)
            barra->setValue(barra->maximum());
    } catch (...) {
        // Sem memória para uma linha: perde-se a linha, nunca a leitura.
    }
}

// Writes the header and the visible text, and returns false after showing the error if opening,
// writing or closing fails.
bool TFTrafego::SalvarEm(const std::string& caminho) {
    // toPlainText puts no line end after the last line, so one is added unless the box is empty.
    const std::string conteudo = CabecalhoDeTrafego(fFatos) + Texto->toPlainText().toStdString() +
                                 (Texto->document()->isEmpty() ? "" : "\n");
    std::FILE* arquivo = std::fopen(caminho.c_str(), "w");
    bool certo = arquivo && std::fputs(conteudo.c_str(), arquivo) >= 0;
    // Copied at once, because fclose and later calls may overwrite errno.
    int erro = errno;
    // fclose comes before the test of certo so that an open file is closed even after a failed
    // write. Its result matters because buffered data may reach the disk only here. An earlier
    // write error keeps its own code.
    if (arquivo && std::fclose(arquivo) != 0 && certo) {
        certo = false;
        erro = errno;
    }
    if (!certo)
        ExibirMensagem("Não foi possível salvar o tráfego em " + caminho + ": " +
                           TextoDoSistema(erro),
                       NomeAplicacao, TIconeMensagem::Erro);
    return certo;
}

void TFTrafego::Salvar() {
    const QString caminho = QFileDialog::getSaveFileName(
        this, QString::fromUtf8("Salvar tráfego"), "trafego.txt",
        QString::fromUtf8("Captura zelq-trafego (*.txt);;Todos os arquivos (*)"));
    // An empty path means that the operator cancelled the dialog.
    if (!caminho.isEmpty())
        SalvarEm(caminho.toStdString());
}

// The lambda holds its own copies of the pointer and the piece, since it runs after this call has
// returned. Using fJanela as the context makes Qt run it in the window's thread.
void TFTrafego::TDeOutraThread::Trafego(const TPedacoDeTrafego& pedaco) noexcept {
    try {
        QMetaObject::invokeMethod(
            fJanela, [janela = fJanela, pedaco] { janela->Trafego(pedaco); }, Qt::QueuedConnection);
    } catch (...) {
        // Sem memória para o evento: o pedaço fica de fora da janela, a leitura segue.
    }
}

} // namespace zelq
