// Janela principal "Testador de Balanças ZELQ". Fala com a balança só pelo
// seletor de interface, criado no primeiro "Definir" e destruído ao fechar.
#pragma once

#include "scale/uBalancaZELQ.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace zelq {

class TFTrafego;
class TTimer;

class TFMain : public QWidget {
    Q_OBJECT
public:
    explicit TFMain(QWidget* parent = nullptr);
    ~TFMain() override;

    QComboBox* cmbInterface;
    QLabel* Label1;
    QPushButton* btDefinir;
    QPushButton* btCfg;
    QPushButton* btAtivar;
    QPushButton* btPeso;
    QPushButton* Button1;
    TTimer* tm;
    QLabel* Panel1;
    // Abaixo dos controles: o estado da leitura e por onde ela passa.
    QStatusBar* StatusBar1;
    // "Tráfego…" (Ctrl+T), também no menu de contexto da barra de estado.
    QAction* acTrafego;
    // A janela do tráfego, criada no primeiro Ctrl+T (nula antes).
    TFTrafego* FTrafego = nullptr;

    // O seletor, ou nulo antes do primeiro "Definir" (testes).
    TBalancaZELQ* Balanca() const { return vBalanca.get(); }

    void btDefinirClick();
    void btCfgClick();
    void btAtivarClick();
    void btPesoClick();
    void Button1Click();
    void tmTimer();
    void FormClose();
    // Abre (ou traz para a frente) a janela do tráfego.
    void AbrirTrafego();
    // Liga a janela do tráfego à porta da interface "Serial" atual, só enquanto
    // ela está aberta; fora disso nenhuma porta tem ouvinte.
    void AcompanharPorta();
    // Texto da barra de estado, lido só do seletor.
    QString TextoDaBarra() const;
    void AtualizarBarra();

protected:
    void closeEvent(QCloseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    bool TemSeletor();

    std::unique_ptr<TBalancaZELQ> vBalanca;
    std::unique_ptr<TTimer> fTm;
};

} // namespace zelq
