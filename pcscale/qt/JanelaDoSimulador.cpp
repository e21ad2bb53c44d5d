// As janelas da biblioteca simulada no Qt do programa que a carregou.
#include "pcscale/JanelaDoSimulador.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QString>
#include <QWidget>

namespace zelq::simulador {

namespace {

// QWidget::find knows only the widgets of this process, so a zero or foreign id gives null and the
// window then opens without a parent.
QWidget* Mae(uintptr_t janela) {
    return janela ? QWidget::find(static_cast<WId>(janela)) : nullptr;
}

} // namespace

bool TemJanelas() {
    // The cast fails without an application and also with one that has no widgets, where creating
    // a QWidget would abort the program.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

bool Configurar(uintptr_t janela, TAjuste& ajuste) {
    QDialog d(Mae(janela));
    d.setObjectName("PcScaleSimulador");
    d.setWindowTitle(QString::fromUtf8(Titulo));
    auto* form = new QFormLayout(&d);
    form->addRow(QString::fromUtf8("Modelo:"), new QLabel(QString::fromUtf8(NomeModelo)));
    form->addRow(QString::fromUtf8("Porta:"), new QLabel("1"));
    form->addRow(QString::fromUtf8("Velocidade:"), new QLabel("9600 bps"));
    auto* peso = new QSpinBox(&d);
    peso->setObjectName("spnPeso");
    // The range must come before setValue: the default one stops at 99 and would cut 1250 down to
    // 99. The minimum, -1, is the value shown as the special text, so value() already returns the
    // -1 that TAjuste uses for the cycle.
    peso->setRange(-1, 999999);
    peso->setSpecialValueText(QString::fromUtf8("Produtos em ciclo"));
    peso->setSuffix(" g");
    peso->setValue(ajuste.pesoFixo);
    form->addRow(QString::fromUtf8("Peso simulado:"), peso);
    auto* estado = new QComboBox(&d);
    estado->setObjectName("cmbEstado");
    for (const TEstadoOferecido& e : EstadosOferecidos) {
        estado->addItem(QString::fromUtf8(e.texto));
        if (e.codigo == ajuste.estadoFixo)
            estado->setCurrentIndex(estado->count() - 1);
    }
    form->addRow(QString::fromUtf8("Estado simulado:"), estado);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(botoes);
    if (d.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so a cancel leaves the adjustment as it was. Items were added in
    // table order, so the index leads straight back to the code: index 1 gives 2, the stable
    // state.
    ajuste.pesoFixo = peso->value();
    ajuste.estadoFixo = EstadosOferecidos[estado->currentIndex()].codigo;
    return true;
}

void MostrarErro(uintptr_t janela, const std::string& texto) {
    QMessageBox::warning(Mae(janela), QString::fromUtf8(Titulo), QString::fromStdString(texto));
}

} // namespace zelq::simulador
