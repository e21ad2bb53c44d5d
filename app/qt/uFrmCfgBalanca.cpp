#include "app/qt/uFrmCfgBalanca.h"

#include "app/qt/uCaixas.h"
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
    controle->clear();
    for (const TItemDaLista& item : lista.itens) {
        controle->addItem(QString::fromStdString(item.texto));
        if (!item.dica.empty())
            controle->setItemData(controle->count() - 1, QString::fromStdString(item.dica),
                                  Qt::ToolTipRole);
    }
    controle->setCurrentIndex(lista.escolhido);
}

QComboBox* Lista(QWidget* pai, int x, int y, int largura, const TListaDoDialogo& itens) {
    auto* c = new QComboBox(pai);
    c->setGeometry(x, y, largura, 21);
    c->setEditable(false);
    Preencher(c, itens);
    return c;
}

QLabel* Rotulo(QWidget* pai, int x, int y, int largura, const char* texto) {
    auto* l = new QLabel(QString::fromUtf8(texto), pai);
    // Alinhado à direita, termina onde terminaria; cresce para a esquerda para
    // caber numa fonte mais larga que a Tahoma.
    const int direita = x + largura;
    l->setGeometry(4, y, direita - 4, 13);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton* Botao(QWidget* pai, int x, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pai);
    b->setGeometry(x, 8, 75, 25);
    // Enter aperta o botão com o foco (e, fora de um botão, o Ok, o padrão).
    b->setAutoDefault(true);
    return b;
}

} // namespace

TFCfgBalanca::TFCfgBalanca(QWidget* parent) : QDialog(parent) {
    setObjectName("FCfgBalanca");
    setWindowTitle(QString::fromUtf8("Configuração da balança"));
    setFont(FonteDasJanelas());
    setFixedSize(290, 273);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    grpModelo = new QGroupBox(QString::fromUtf8(" Modelo da balança "), this);
    grpModelo->setGeometry(8, 8, 273, 49);
    const TListasDoDialogo& listas = fRegras.Listas();
    cmbModelo = Lista(grpModelo, 16, 17, 233, listas.modelo);

    grpSerial = new QGroupBox(QString::fromUtf8(" Comunicação serial "), this);
    grpSerial->setGeometry(8, 63, 273, 161);
    Label1 = Rotulo(grpSerial, 72, 27, 26, "Porta");
    cmbPorta = Lista(grpSerial, 104, 24, 145, listas.porta);
    Label3 = Rotulo(grpSerial, 18, 54, 80, "Bits por segundo");
    cmbBPS = Lista(grpSerial, 104, 51, 145, listas.bps);
    Label4 = Rotulo(grpSerial, 34, 78, 64, "Bits de dados");
    cmbBits = Lista(grpSerial, 104, 75, 145, listas.bits);
    Label5 = Rotulo(grpSerial, 56, 102, 42, "Paridade");
    cmbParidade = Lista(grpSerial, 104, 99, 145, listas.paridade);
    Label6 = Rotulo(grpSerial, 29, 126, 69, "Bits de parada");
    cmbStopBit = Lista(grpSerial, 104, 123, 145, listas.stop);

    pnlBottom = new QWidget(this);
    pnlBottom->setGeometry(0, 232, 290, 41);
    btOk = Botao(pnlBottom, 120, "O&k");
    btCancelar = Botao(pnlBottom, 200, "Cancela&r");
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(cmbModelo, cmbPorta);
    setTabOrder(cmbPorta, cmbBPS);
    setTabOrder(cmbBPS, cmbBits);
    setTabOrder(cmbBits, cmbParidade);
    setTabOrder(cmbParidade, cmbStopBit);
    setTabOrder(cmbStopBit, btOk);
    setTabOrder(btOk, btCancelar);
}

void TFCfgBalanca::Abrir() {
    if (!FCfgBalanca)
        FCfgBalanca = new TFCfgBalanca(JanelaPrincipal());
    TFCfgBalanca* dialogo = FCfgBalanca;
    dialogo->CarregarControles();
    if (dialogo->exec() == QDialog::Accepted)
        dialogo->GravarControles();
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
    for (size_t i = 0; i < listas.size(); ++i)
        listas[i]->escolhido = Controles()[i]->currentIndex();
    fRegras.Gravar();
}

std::array<QComboBox*, 6> TFCfgBalanca::Controles() const {
    return {cmbModelo, cmbPorta, cmbBPS, cmbBits, cmbParidade, cmbStopBit};
}

} // namespace zelq
