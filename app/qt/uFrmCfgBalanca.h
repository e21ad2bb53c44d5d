// Diálogo modal "Configuração da balança": lê ZELQ.INI nos controles a cada
// abertura e grava os controles no arquivo com OK. Não aplica nada à balança.
#pragma once

#include "janela/RegrasDoDialogo.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace zelq {

class TFCfgBalanca : public QDialog {
    Q_OBJECT
public:
    explicit TFCfgBalanca(QWidget* parent = nullptr);

    // Abre (criando a instância se preciso), grava com OK e destrói a instância.
    // Um erro sai daqui e deixa a instância para o próximo Abrir.
    static void Abrir();

    QGroupBox* grpModelo;
    QComboBox* cmbModelo;
    QGroupBox* grpSerial;
    QLabel* Label1;
    QComboBox* cmbPorta;
    QLabel* Label3;
    QComboBox* cmbBPS;
    QLabel* Label4;
    QComboBox* cmbBits;
    QLabel* Label5;
    QComboBox* cmbParidade;
    QLabel* Label6;
    QComboBox* cmbStopBit;
    QWidget* pnlBottom;
    QPushButton* btOk;
    QPushButton* btCancelar;

private:
    void CarregarControles();
    void GravarControles();
    // As listas na ordem do Tab, a mesma de TListasDoDialogo::Todas.
    std::array<QComboBox*, 6> Controles() const;

    TRegrasDoDialogo fRegras;
};

// Referência global ao diálogo: a partida a cria, Abrir a usa e a limpa.
extern QPointer<TFCfgBalanca> FCfgBalanca;

// Fonte das janelas: Tahoma 11 px onde houver, senão a sem serifa do sistema.
QFont FonteDasJanelas();

} // namespace zelq
