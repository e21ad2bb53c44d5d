// Janela principal "Testador de Balanças ZELQ" no Qt: desenha as regras da
// janela (janela/RegrasDaJanela), que falam com a balança pelo seletor de
// interface, criado no primeiro "Definir" e destruído ao fechar.
#pragma once

#include "janela/RegrasDaJanela.h"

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

class TFMain : public QWidget, private IVistaPrincipal {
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
    TBalancaZELQ* Balanca() const { return fRegras.Seletor(); }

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
    // Texto da barra de estado, das regras.
    QString TextoDaBarra() const;
    void AtualizarBarra();

protected:
    void closeEvent(QCloseEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;

private:
    std::string InterfaceEscolhida() const override;
    void MostrarPeso(const std::string& texto) override;
    void MostrarBarra(const std::string& texto) override;
    void LigarVisor(bool ligado) override;

    std::unique_ptr<TTimer> fTm;
    TRegrasDaJanela fRegras{*this};
};

} // namespace zelq
