#include "app/qt/uFrmMain.h"

#include "app/qt/uBarraDeEstado.h"
#include "app/qt/uCaixas.h"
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

namespace {

QPushButton* Botao(QWidget* pai, int x, int y, int largura, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pai);
    b->setGeometry(x, y, largura, 25);
    // Enter no botão com o foco o aperta, como o Espaço.
    b->setAutoDefault(true);
    return b;
}

} // namespace

TFMain::TFMain(QWidget* parent) : QWidget(parent), fTm(std::make_unique<TTimer>(nullptr)) {
    setObjectName("FMain");
    setWindowTitle(QString::fromUtf8("Testador de Balanças ZELQ"));
    setFont(FonteDasJanelas());
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    resize(349, 118);
    move(0, 0);

    cmbInterface = new QComboBox(this);
    Label1 = new QLabel(QString::fromUtf8("Interface com balança"), this);
    btDefinir = Botao(this, 159, 25, 89, "Definir");
    btCfg = Botao(this, 254, 25, 75, "Abrir CFG");
    btAtivar = Botao(this, 159, 56, 89, "Ativar Leitura");
    btPeso = Botao(this, 254, 56, 75, "Obter Peso");
    Button1 = Botao(this, 159, 87, 89, "Desativar Leitura");
    Panel1 = new QLabel(TextoInicialDoVisor, this);
    StatusBar1 = new TBarraDeEstado(this);
    tm = fTm.get();

    // Mais larga que 107 px: a fonte sem serifa do Linux não cabe na medida da Tahoma.
    Label1->setGeometry(8, 8, 145, 13);
    cmbInterface->setGeometry(8, 27, 145, 21);
    cmbInterface->setEditable(false);
    cmbInterface->addItems({"PcScale", "Serial"});
    cmbInterface->setCurrentIndex(0);
    Panel1->setGeometry(8, 56, 145, 25);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFocusPolicy(Qt::NoFocus);
    // Os controles ficam onde estavam; a janela cresce a altura da barra.
    StatusBar1->setSizeGripEnabled(false);
    const int alturaBarra = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, 118, 349, alturaBarra);
    StatusBar1->setFixedHeight(alturaBarra);
    resize(349, 118 + alturaBarra);
    // Os controles têm posição fixa: menor que isso, algum botão some.
    setMinimumSize(size());
    AtualizarBarra();

    setTabOrder(cmbInterface, btDefinir);
    setTabOrder(btDefinir, btCfg);
    setTabOrder(btCfg, btAtivar);
    setTabOrder(btAtivar, btPeso);
    setTabOrder(btPeso, Button1);
    cmbInterface->setFocus();

    tm->SetEnabled(false);
    tm->SetInterval(10);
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
