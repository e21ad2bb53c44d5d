/*
 * Draws the scale settings dialog and carries choices between its six combo boxes and the rules
 * object, which holds the lists, loads them and saves them. Abrir runs the whole cycle: load, show
 * modally, save on OK, destroy. Lists and combo boxes are paired by position alone, so Controles
 * and Todas must keep the same order.
 */
#include "app/qt/uFrmCfgBalanca.h"

#include "app/qt/uCaixas.h"
#include "app/qt/uDesenho.h"
#include "janela/RegrasDoDialogo.h"
#include "platform/Mensagens.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace zelq {

QPointer<TFCfgBalanca> FCfgBalanca;

QFont FonteDasJanelas() {
    const bool temTahoma = QFontDatabase::hasFamily("Tahoma");
    QFont fonte(temTahoma ? QString("Tahoma")
                          : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    fonte.setStyleHint(QFont::SansSerif);
    // Pixels instead of points keep the text size tied to the fixed pixel layout, whatever the
    // screen's DPI.
    fonte.setPixelSize(11);
    // As sem serifa do Linux são mais largas que a Tahoma: um pouco mais estreitas,
    // as legendas cabem nos mesmos controles.
    if (!temTahoma)
        fonte.setStretch(90);
    return fonte;
}

namespace {

// A lista das regras nos itens do controle (com a dica de cada porta) e a escolha dela.
void Preencher(QComboBox* controle, const TListaDoDialogo& lista) {
    // The same combo box is filled in the constructor and again on load, so old items must go
    // first or they would appear twice.
    controle->clear();
    for (const TItemDaLista& item : lista.itens) {
        controle->addItem(QString::fromStdString(item.texto));
        if (!item.dica.empty())
            controle->setItemData(controle->count() - 1, QString::fromStdString(item.dica),
                                  Qt::ToolTipRole);
    }
    // An index of -1 leaves the combo box with nothing selected.
    controle->setCurrentIndex(lista.escolhido);
}

} // namespace

TFCfgBalanca::TFCfgBalanca(QWidget* parent) : QDialog(parent) {
    setObjectName("FCfgBalanca");
    const TDesenho<TControleDoDialogo>& d = DesenhoDoDialogo;
    setWindowTitle(QString::fromUtf8(d.titulo));
    setFont(FonteDasJanelas());
    setFixedSize(d.largura, d.altura);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    using N = TControleDoDialogo;
    auto w = Desenhar(this, d);
    // These casts are unchecked: the control type in the design table must match the class named
    // here. A control absent from the table makes at() throw.
    grpModelo = static_cast<QGroupBox*>(w.at(N::grpModelo));
    cmbModelo = static_cast<QComboBox*>(w.at(N::cmbModelo));
    grpSerial = static_cast<QGroupBox*>(w.at(N::grpSerial));
    Label1 = static_cast<QLabel*>(w.at(N::Label1));
    cmbPorta = static_cast<QComboBox*>(w.at(N::cmbPorta));
    Label3 = static_cast<QLabel*>(w.at(N::Label3));
    cmbBPS = static_cast<QComboBox*>(w.at(N::cmbBPS));
    Label4 = static_cast<QLabel*>(w.at(N::Label4));
    cmbBits = static_cast<QComboBox*>(w.at(N::cmbBits));
    Label5 = static_cast<QLabel*>(w.at(N::Label5));
    cmbParidade = static_cast<QComboBox*>(w.at(N::cmbParidade));
    Label6 = static_cast<QLabel*>(w.at(N::Label6));
    cmbStopBit = static_cast<QComboBox*>(w.at(N::cmbStopBit));
    pnlBottom = w.at(N::pnlBottom);
    btOk = static_cast<QPushButton*>(w.at(N::btOk));
    btCancelar = static_cast<QPushButton*>(w.at(N::btCancelar));
    const auto listas = fRegras.Listas().Todas();
    const auto controles = Controles();
    for (size_t i = 0; i < controles.size(); ++i)
        Preencher(controles[i], *listas[i]);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFCfgBalanca::Abrir() {
    if (!FCfgBalanca)
        FCfgBalanca = new TFCfgBalanca(JanelaPrincipal());
    TFCfgBalanca* dialogo = FCfgBalanca;
    dialogo->CarregarControles();
    if (dialogo->exec() == QDialog::Accepted)
        dialogo->GravarControles();
    // Reached after OK and after Cancel alike, so the next Abrir starts from a new dialog.
    FCfgBalanca = nullptr;
    delete dialogo;
}

void TFCfgBalanca::CarregarControles() {
    const auto listas = fRegras.Carregar().Todas();
    for (size_t i = 0; i < listas.size(); ++i)
        Preencher(Controles()[i], *listas[i]);
}

void TFCfgBalanca::GravarControles() {
    const auto listas = fRegras.Listas().Todas();
    // The choice travels back as a position, not as text: the third item stores 2, and no
    // selection stores -1.
    for (size_t i = 0; i < listas.size(); ++i)
        listas[i]->escolhido = Controles()[i]->currentIndex();
    // Gravar takes no arguments, so the choices must already be in the lists when it runs.
    fRegras.Gravar();
}

std::array<QComboBox*, 6> TFCfgBalanca::Controles() const {
    return {cmbModelo, cmbPorta, cmbBPS, cmbBits, cmbParidade, cmbStopBit};
}

} // namespace zelq
