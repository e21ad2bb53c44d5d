/*
 * Builds the scale settings dialog at fixed positions and moves values between its combo boxes and
 * the shared vCfgBalanca. Abrir runs the cycle: read the configuration, select the matching
 * entries, show the dialog modally, write on OK and destroy it. Loading matches entries by their
 * text and completes the port list with devices found on this machine. Saving converts the texts
 * back into typed fields, except that a port left untouched is stored exactly as it was read.
 */
#include "app/uFrmCfgBalanca.h"

#include "app/uCaixas.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/ListaDePortas.h"
#include "platform/Mensagens.h"
#include "protocol/Modelos.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace zelq {

// Becomes null by itself if the parent window destroys the dialog, so Abrir can test it before
// use.
QPointer<TFCfgBalanca> FCfgBalanca;

QFont FonteDasJanelas() {
    const bool temTahoma = QFontDatabase::hasFamily("Tahoma");
    QFont fonte(temTahoma ? QString("Tahoma")
                          : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    fonte.setStyleHint(QFont::SansSerif);
    // The size is in pixels because the controls below are also placed in fixed pixels; a size in
    // points would vary with the screen's DPI.
    fonte.setPixelSize(11);
    // As sem serifa do Linux são mais largas que a Tahoma: um pouco mais estreitas,
    // as legendas cabem nos mesmos controles.
    if (!temTahoma)
        fonte.setStretch(90);
    return fonte;
}

namespace {

QComboBox* Lista(QWidget* pai, int x, int y, int largura, const QStringList& itens) {
    auto* c = new QComboBox(pai);
    c->setGeometry(x, y, largura, 21);
    c->addItems(itens);
    // With editing off, the text read back is one of the items, or empty when nothing is selected.
    c->setEditable(false);
    return c;
}

QLabel* Rotulo(QWidget* pai, int x, int y, int largura, const char* texto) {
    auto* l = new QLabel(QString::fromUtf8(texto), pai);
    // Alinhado à direita, termina onde terminaria; cresce para a esquerda para
    // caber numa fonte mais larga que a Tahoma.
    const int direita = x + largura;
    // For "Porta", x 72 plus width 26 gives a right edge of 98; the label then spans 4 to 98 and
    // ends 6 pixels before its list at 104.
    l->setGeometry(4, y, direita - 4, 13);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QPushButton* Botao(QWidget* pai, int x, const char* texto) {
    auto* b = new QPushButton(QString::fromUtf8(texto), pai);
    b->setGeometry(x, 8, 75, 25);
    // Enter não confirma nem Esc cancela por botão: nenhum é o padrão.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Seleciona a primeira entrada igual ao texto, sem diferença de caixa; sem
// igual, nada fica selecionado.
void Selecionar(QComboBox* lista, const std::string& texto) {
    lista->setCurrentIndex(lista->findText(QString::fromStdString(texto), Qt::MatchFixedString));
}

std::string Texto(const QComboBox* lista) {
    return lista->currentText().toStdString();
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
    // "Toledo2180" e "LucasTec" também: sem eles o OK apagaria um modelo guardado.
    QStringList modelos = {"Nenhum"};
    // Each model's value minus one is its position in Modelos, so value 1 reads entry 0. The enum
    // and the table must stay in step; "Nenhum" is added by hand because it does not come from the
    // table.
    for (TZelqBALModelo m :
         {TZelqBALModelo::balFilizola, TZelqBALModelo::balToledo, TZelqBALModelo::balUrano,
          TZelqBALModelo::balToledo2180, TZelqBALModelo::balLucasTec})
        modelos << Modelos[static_cast<size_t>(m) - 1].naLista;
    cmbModelo = Lista(grpModelo, 16, 17, 233, modelos);
    // Qt selects the first item when an empty list is filled; this clears that choice until the
    // configuration is loaded.
    cmbModelo->setCurrentIndex(-1);

    grpSerial = new QGroupBox(QString::fromUtf8(" Comunicação serial "), this);
    grpSerial->setGeometry(8, 63, 273, 161);
    Label1 = Rotulo(grpSerial, 72, 27, 26, "Porta");
    cmbPorta = Lista(grpSerial, 104, 24, 145,
                     {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"});
    Label3 = Rotulo(grpSerial, 18, 54, 80, "Bits por segundo");
    cmbBPS = Lista(grpSerial, 104, 51, 145,
                   {"300", "600", "1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200",
                    "38400", "57600", "115200", "128000"});
    // Only a starting choice: CarregarControles selects again from the configuration before the
    // dialog is shown by Abrir.
    cmbBPS->setCurrentText("9600");
    Label4 = Rotulo(grpSerial, 34, 78, 64, "Bits de dados");
    cmbBits = Lista(grpSerial, 104, 75, 145, {"4", "5", "6", "7", "8"});
    cmbBits->setCurrentText("8");
    Label5 = Rotulo(grpSerial, 56, 102, 42, "Paridade");
    cmbParidade = Lista(grpSerial, 104, 99, 145, {"Even", "Odd", "Nenhum", "Mark", "Space"});
    cmbParidade->setCurrentText("Nenhum");
    Label6 = Rotulo(grpSerial, 29, 126, 69, "Bits de parada");
    cmbStopBit = Lista(grpSerial, 104, 123, 145, {"1", "1,5", "2"});
    cmbStopBit->setCurrentIndex(-1);

    pnlBottom = new QWidget(this);
    // The panel closes the dialog exactly: 232 plus 41 is the window height of 273, and it spans
    // the full width of 290. The buttons are placed relative to it.
    pnlBottom->setGeometry(0, 232, 290, 41);
    btOk = Botao(pnlBottom, 120, "O&k");
    btCancelar = Botao(pnlBottom, 200, "Cancela&r");
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancelar, &QPushButton::clicked, this, &QDialog::reject);

    // Each call places the second control right after the first, so the links must be made in this
    // order for the chain to hold.
    setTabOrder(cmbModelo, cmbPorta);
    setTabOrder(cmbPorta, cmbBPS);
    setTabOrder(cmbBPS, cmbBits);
    setTabOrder(cmbBits, cmbParidade);
    setTabOrder(cmbParidade, cmbStopBit);
    setTabOrder(cmbStopBit, btOk);
    setTabOrder(btOk, btCancelar);
}

void TFCfgBalanca::Abrir() {
    // Null after an earlier Abrir has finished; otherwise the existing instance is used.
    if (!FCfgBalanca)
        FCfgBalanca = new TFCfgBalanca(JanelaPrincipal());
    TFCfgBalanca* dialogo = FCfgBalanca;
    dialogo->CarregarControles();
    // On Cancel the choices vanish with the dialog, and vCfgBalanca keeps the values that
    // CarregarControles has just read.
    if (dialogo->exec() == QDialog::Accepted)
        dialogo->GravarControles();
    FCfgBalanca = nullptr;
    delete dialogo;
}

void TFCfgBalanca::CarregarControles() {
    // Has to come first, since every selection below is taken from vCfgBalanca.
    vCfgBalanca.Carregar();
    Selecionar(cmbModelo, Capitalizar(vCfgBalanca.modelo));
    // Uma porta fora da lista (COM10, \\.\ttyUSB0) entra como última entrada:
    // assim o OK a guarda como está em vez de apagá-la.
    if (cmbPorta->findText(QString::fromStdString(vCfgBalanca.porta), Qt::MatchFixedString) < 0 &&
        !vCfgBalanca.porta.empty())
        cmbPorta->addItem(QString::fromStdString(vCfgBalanca.porta));
    // Os dispositivos desta máquina que nenhum link COMn já alcança, lidos agora.
    std::vector<std::string> porLink;
    // Listed once so that both loops see the same ports. The first must finish before the second
    // starts, because a COM entry may come after another entry for the same device.
    const auto listadas = ListarPortas();
    for (const TPortaListada& p : listadas)
        if (NumeroDoCom(p.porta) > 0)
            porLink.push_back(p.dispositivo);
    // Adds only names without a COM number, whose device no COM entry reaches and which the list
    // does not show yet. If COM3 and another name share one dispositivo, the other name is
    // skipped.
    for (const TPortaListada& p : listadas) {
        const QString texto = QString::fromStdString(p.porta);
        if (NumeroDoCom(p.porta) > 0 ||
            std::find(porLink.begin(), porLink.end(), p.dispositivo) != porLink.end() ||
            cmbPorta->findText(texto, Qt::MatchFixedString) >= 0)
            continue;
        cmbPorta->addItem(texto);
        // The item just added is the last one, hence count minus one; its description appears as a
        // tooltip.
        cmbPorta->setItemData(cmbPorta->count() - 1, QString::fromStdString(p.descricao),
                              Qt::ToolTipRole);
    }
    // Selected only now that the list is complete, as a port added above could not have been found
    // earlier.
    Selecionar(cmbPorta, vCfgBalanca.porta);
    fPortaLida = vCfgBalanca.porta;
    // Kept together with the text read, so that GravarControles can tell whether the operator
    // chose another port.
    fIndicePortaLida = cmbPorta->currentIndex();
    Selecionar(cmbBPS, IntToStr(vCfgBalanca.linha.bps));
    Selecionar(cmbBits, IntToStr(vCfgBalanca.linha.bits));
    // Parity is matched by its text, so the names that ParidadeToStr gives must equal the list
    // items apart from letter case.
    Selecionar(cmbParidade, Capitalizar(TCfgBalanca::ParidadeToStr(vCfgBalanca.linha.paridade)));
    Selecionar(cmbStopBit, TextoDoStop(vCfgBalanca.linha.stop));
}

void TFCfgBalanca::GravarControles() {
    vCfgBalanca.modelo = Texto(cmbModelo);
    const int porta = cmbPorta->currentIndex();
    // The match ignores case, so a stored "com3" selects "COM3"; if that selection is unchanged,
    // "com3" is written back. With another index, or none selected, the text on display is used.
    vCfgBalanca.porta = porta >= 0 && porta == fIndicePortaLida ? fPortaLida : Texto(cmbPorta);
    vCfgBalanca.linha.bps = StrToInt(Texto(cmbBPS));
    vCfgBalanca.linha.bits = StrToInt(Texto(cmbBits));
    vCfgBalanca.linha.paridade = TCfgBalanca::StrToParidade(Texto(cmbParidade));
    // The list has "1,5", which is not a whole number, so this field does not go through StrToInt
    // like the speed and data bits.
    vCfgBalanca.linha.stop = StopDoNumero(NumeroEmQualquerSeparador(Texto(cmbStopBit)));
    // Writing comes last: if a conversion above throws, the file is not written, although fields
    // assigned before it have already changed in vCfgBalanca.
    vCfgBalanca.Gravar();
}

} // namespace zelq
