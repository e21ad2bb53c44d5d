// Balança simulada com a ABI da libPcScale.so: depois de InicializaLeitura o
// peso oscila por um instante e assenta; a cada ciclo entra outro produto.
// ConfiguraBalanca abre uma janela (o Qt do programa que a carregou) onde o
// operador fixa o peso e o estado simulados. Não lê arquivos do ZELQ.
#include "pcscale/PcScale.h"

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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#define EXPORTA extern "C" __attribute__((visibility("default")))

namespace {

using Relogio = std::chrono::steady_clock;

constexpr int32_t CodigoModelo = 99;
constexpr const char* NomeModelo = "Simulador ZELQ (sem balança)";
// Pesos em gramas dos produtos que passam pela balança, um por ciclo.
constexpr int32_t Produtos[] = {1250, 2480, 735, 3105};
constexpr double CicloSegundos = 6.0;
constexpr double OscilacaoSegundos = 1.5;

constexpr const char* Titulo = "PcScale (simulador)";
// Estados que a janela oferece, na ordem da lista; -1 é o ciclo automático.
constexpr double EstadosFixos[] = {-1, 2, 1, 0, 3, 4};

struct TEstado {
    bool lendo = false;
    bool configurada = false;
    Relogio::time_point inicio;
    std::string ultimoErro;
    double estadoFixo = -1; // -1: oscila e assenta a cada produto
    int32_t pesoFixo = -1;  // gramas; -1: os produtos do ciclo
} g;

// Só há janelas quando quem carregou a biblioteca é um programa Qt com widgets.
bool TemJanelas() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QWidget* Mae(uintptr_t janela) {
    return janela ? QWidget::find(static_cast<WId>(janela)) : nullptr;
}

// A janela de configuração; verdadeiro quando o operador confirmou.
bool Configurar(uintptr_t janela) {
    QDialog d(Mae(janela));
    d.setObjectName("PcScaleSimulador");
    d.setWindowTitle(QString::fromUtf8(Titulo));
    auto* form = new QFormLayout(&d);
    form->addRow(QString::fromUtf8("Modelo:"), new QLabel(QString::fromUtf8(NomeModelo)));
    form->addRow(QString::fromUtf8("Porta:"), new QLabel("1"));
    form->addRow(QString::fromUtf8("Velocidade:"), new QLabel("9600 bps"));
    auto* peso = new QSpinBox(&d);
    peso->setObjectName("spnPeso");
    peso->setRange(-1, 999999);
    peso->setSpecialValueText(QString::fromUtf8("Produtos em ciclo"));
    peso->setSuffix(" g");
    peso->setValue(g.pesoFixo);
    form->addRow(QString::fromUtf8("Peso simulado:"), peso);
    auto* estado = new QComboBox(&d);
    estado->setObjectName("cmbEstado");
    estado->addItems({QString::fromUtf8("Automático (oscila e assenta)"),
                      QString::fromUtf8("Estável"), QString::fromUtf8("Oscilando"),
                      QString::fromUtf8("Falha"), QString::fromUtf8("Sobrecarga"),
                      QString::fromUtf8("Não previsto")});
    for (int i = 0; i < estado->count(); ++i)
        if (EstadosFixos[i] == g.estadoFixo)
            estado->setCurrentIndex(i);
    form->addRow(QString::fromUtf8("Estado simulado:"), estado);
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(botoes);
    if (d.exec() != QDialog::Accepted)
        return false;
    g.pesoFixo = peso->value();
    g.estadoFixo = EstadosFixos[estado->currentIndex()];
    return true;
}

bool Falha(const char* mensagem) {
    g.ultimoErro = mensagem;
    return false;
}

double SegundosLendo() {
    return std::chrono::duration<double>(Relogio::now() - g.inicio).count();
}

} // namespace

EXPORTA PcScaleBool InicializaLeitura(int32_t) {
    // Um segundo pedido com a leitura já iniciada é aceito: ela segue como está.
    if (g.lendo)
        return 1;
    g.lendo = true;
    g.inicio = Relogio::now();
    return 1;
}

// Finalizar sem leitura também é aceito: a interface finaliza de novo ao ser
// destruída, e um erro ali só abriria uma caixa ao fechar o testador.
EXPORTA PcScaleBool FinalizaLeitura(int32_t) {
    g.lendo = false;
    return 1;
}

EXPORTA double ObtemInformacao(int32_t, int32_t informacao) {
    if (!g.lendo) {
        g.ultimoErro = "A leitura não foi iniciada.";
        return 0; // estado: falha; peso: nenhum
    }
    const double t = SegundosLendo();
    const auto ciclo = static_cast<size_t>(t / CicloSegundos);
    const double noCiclo = t - static_cast<double>(ciclo) * CicloSegundos;
    const int32_t alvo =
        g.pesoFixo >= 0 ? g.pesoFixo : Produtos[ciclo % (sizeof Produtos / sizeof Produtos[0])];
    if (g.estadoFixo >= 0) {
        if (informacao == 0)
            return g.estadoFixo;
        return informacao == 1 ? alvo : 0;
    }
    const bool oscilando = noCiclo < OscilacaoSegundos;
    if (informacao == 0)
        return oscilando ? 1 : 2;
    if (informacao == 1) {
        if (!oscilando)
            return alvo;
        // Amortece até o peso do produto, como o prato de uma balança de verdade.
        const double amortecimento = 1.0 - noCiclo / OscilacaoSegundos;
        return std::round(alvo + 180.0 * amortecimento * std::sin(noCiclo * 25.0));
    }
    return 0;
}

EXPORTA PcScaleBool ObtemParametrosBalanca(int32_t, int32_t* modelo, int32_t* porta, int32_t* bps) {
    if (!g.configurada)
        return Falha("A balança ainda não foi configurada.");
    *modelo = CodigoModelo;
    *porta = 1;
    *bps = 9600;
    return 1;
}

EXPORTA void ObtemNomeBalanca(int32_t modelo, char* nome) {
    const char* texto = modelo == CodigoModelo ? NomeModelo : "Desconhecida";
    std::strncpy(nome, texto, PCSCALE_TAMANHO_NOME);
    nome[PCSCALE_TAMANHO_NOME] = '\0';
}

EXPORTA PcScaleBool ConfiguraBalanca(int32_t, uintptr_t janela) {
    if (TemJanelas() && !Configurar(janela))
        return Falha("Configuração cancelada pelo operador.");
    g.configurada = true;
    return 1;
}

EXPORTA void ExibeMsgErro(uintptr_t janela) {
    const std::string texto = g.ultimoErro.empty() ? std::string("Nenhum erro.") : g.ultimoErro;
    if (TemJanelas())
        QMessageBox::warning(Mae(janela), QString::fromUtf8(Titulo), QString::fromStdString(texto));
    else
        std::fputs((std::string(Titulo) + ": " + texto + "\n").c_str(), stderr);
}
