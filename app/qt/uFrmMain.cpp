#include "app/qt/uFrmMain.h"

#include "app/qt/uBarraDeEstado.h"
#include "app/qt/uCaixas.h"
#include "app/qt/uDesenho.h"
#include "app/qt/uFrmCfgBalanca.h"
#include "app/qt/uFrmTrafego.h"
#include "platform/Mensagens.h"
#include "platform/Temporizador.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace zelq {

TFMain::TFMain(QWidget* parent) : QWidget(parent), fTm(std::make_unique<TTimer>(nullptr)) {
    setObjectName("FMain");
    const TDesenho<TControleDaPrincipal>& d = DesenhoDaPrincipal;
    setWindowTitle(QString::fromUtf8(d.titulo));
    setFont(FonteDasJanelas());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    move(0, 0);

    using N = TControleDaPrincipal;
    auto w = Desenhar(this, d);
    Label1 = static_cast<QLabel*>(w.at(N::Label1));
    cmbInterface = static_cast<QComboBox*>(w.at(N::cmbInterface));
    btDefinir = static_cast<QPushButton*>(w.at(N::btDefinir));
    btCfg = static_cast<QPushButton*>(w.at(N::btCfg));
    btAtivar = static_cast<QPushButton*>(w.at(N::btAtivar));
    btPeso = static_cast<QPushButton*>(w.at(N::btPeso));
    Button1 = static_cast<QPushButton*>(w.at(N::Button1));
    Panel1 = static_cast<QLabel*>(w.at(N::Panel1));
    for (const char* item : InterfacesDaPrincipal)
        cmbInterface->addItem(QString::fromUtf8(item));
    cmbInterface->setCurrentIndex(0);
    StatusBar1 = new TBarraDeEstado(this);
    tm = fTm.get();

    // Os controles ficam onde estavam; a janela cresce a altura da barra.
    StatusBar1->setSizeGripEnabled(false);
    const int alturaBarra = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, d.altura, d.largura, alturaBarra);
    StatusBar1->setFixedHeight(alturaBarra);
    resize(d.largura, d.altura + alturaBarra);
    // Os controles têm posição fixa: menor que isso, algum botão some.
    setMinimumSize(size());
    AtualizarBarra();
    cmbInterface->setFocus();

    tm->SetEnabled(false);
    tm->SetInterval(static_cast<uint32_t>(IntervaloDoVisorMs));
    tm->SetOnTimer([this] { tmTimer(); });

    // Cada clique roda protegido: um erro vira a caixa do relatório padrão.
    auto ligar = [this](QPushButton* b, void (TFMain::*tratador)()) {
        connect(b, &QPushButton::clicked, this, [this, tratador] {
            ExecutarProtegido([this, tratador] { (this->*tratador)(); });
            AtualizarBarra();
            ExecutarProtegido([this] { AcompanharPorta(); });
        });
    };
    ligar(btDefinir, &TFMain::btDefinirClick);
    ligar(btCfg, &TFMain::btCfgClick);
    ligar(btAtivar, &TFMain::btAtivarClick);
    ligar(btPeso, &TFMain::btPesoClick);
    ligar(Button1, &TFMain::Button1Click);

    // O tráfego sem mexer nos controles: Ctrl+T e o menu de contexto da barra.
    acTrafego = new QAction(QString::fromUtf8("Tráfego…"), this);
    acTrafego->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    acTrafego->setShortcutContext(Qt::WindowShortcut);
    addAction(acTrafego);
    StatusBar1->addAction(acTrafego);
    StatusBar1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(acTrafego, &QAction::triggered, this,
            [this] { ExecutarProtegido([this] { AbrirTrafego(); }); });

    DefinirJanelaPrincipal(this);
}

TFMain::~TFMain() {
    // Sem a vista: a janela está sendo destruída (e pode não ter passado pelo closeEvent).
    tm->SetEnabled(false);
    fRegras.LiberarSeletor();
}

void TFMain::btDefinirClick() {
    fRegras.Definir();
}

void TFMain::btCfgClick() {
    fRegras.AbrirConfiguracao();
}

void TFMain::btAtivarClick() {
    fRegras.Ativar();
}

void TFMain::btPesoClick() {
    fRegras.ObterPeso();
}

void TFMain::Button1Click() {
    fRegras.Desativar();
}

void TFMain::tmTimer() {
    fRegras.TiqueDoVisor();
    AcompanharPorta();
}

QString TFMain::TextoDaBarra() const {
    return QString::fromStdString(fRegras.TextoDaBarra());
}

void TFMain::AtualizarBarra() {
    fRegras.AtualizarBarra();
}

std::string TFMain::InterfaceEscolhida() const {
    return cmbInterface->currentText().toStdString();
}

void TFMain::MostrarPeso(const std::string& texto) {
    Panel1->setText(QString::fromStdString(texto));
}

void TFMain::MostrarBarra(const std::string& texto) {
    const QString q = QString::fromStdString(texto);
    StatusBar1->showMessage(q);
    // Um texto mais longo que a barra sai cortado com "…": inteiro na dica.
    StatusBar1->setToolTip(q);
}

void TFMain::LigarVisor(bool ligado) {
    tm->SetEnabled(ligado);
}

void TFMain::AbrirTrafego() {
    if (!FTrafego)
        FTrafego = new TFTrafego(this);
    FTrafego->show();
    FTrafego->raise();
    FTrafego->activateWindow();
    AcompanharPorta();
}

void TFMain::AcompanharPorta() {
    if (!FTrafego)
        return;
    if (const auto fatos =
            fRegras.AcompanharTrafego(FTrafego->OuvinteDeOutraThread(), FTrafego->isVisible()))
        FTrafego->Comecar(*fatos);
}

void TFMain::FormClose() {
    fRegras.Fechar();
}

void TFMain::resizeEvent(QResizeEvent* evento) {
    QWidget::resizeEvent(evento);
    // A barra vai de lado a lado, no pé da janela; os controles não se mexem.
    StatusBar1->setGeometry(0, height() - StatusBar1->height(), width(), StatusBar1->height());
}

void TFMain::closeEvent(QCloseEvent* evento) {
    ExecutarProtegido([this] { FormClose(); });
    evento->accept();
}

} // namespace zelq
