// O que a janela principal "Testador de Balanças ZELQ" faz, fora o desenho: o que
// cada botão faz e mostra, o visor no formato "00.000", o texto da barra de
// estado e o fechamento. Não conhece toolkit nenhum: a janela do Qt (Linux) e a
// do Win32 (Windows) só desenham pela vista e passam os cliques para cá.
#pragma once

#include "scale/uBalancaZELQ.h"

#include "platform/FormatoDeTrafego.h"

#include <memory>
#include <optional>
#include <string>

namespace zelq {

class TLacoDeLeitura;
class IOuvinteDeTrafego;

// O visor antes de qualquer leitura: na partida e depois de definir outra interface.
inline constexpr const char* TextoInicialDoVisor = "Panel1";

// O que as regras pedem de quem desenha.
class IVistaPrincipal {
public:
    virtual ~IVistaPrincipal() = default;
    // O texto escolhido na lista "Interface com balança".
    virtual std::string InterfaceEscolhida() const = 0;
    // O visor (o painel grande do peso).
    virtual void MostrarPeso(const std::string& texto) = 0;
    // A barra de estado; o texto inteiro também na dica (a barra corta com "…").
    virtual void MostrarBarra(const std::string& texto) = 0;
    // O temporizador do visor, que chama TiqueDoVisor.
    virtual void LigarVisor(bool ligado) = 0;
};

class TRegrasDaJanela {
public:
    explicit TRegrasDaJanela(IVistaPrincipal& vista);
    // Libera o seletor se ainda não fechou, sem tocar a vista.
    ~TRegrasDaJanela();
    TRegrasDaJanela(const TRegrasDaJanela&) = delete;
    TRegrasDaJanela& operator=(const TRegrasDaJanela&) = delete;

    // Os botões: "Definir", "Abrir CFG", "Ativar Leitura", "Obter Peso" e
    // "Desativar Leitura". Um erro sai como exceção, para o relatório padrão.
    void Definir();
    void AbrirConfiguracao();
    void Ativar();
    void ObterPeso();
    void Desativar();
    // Um tique do visor: o peso no formato "00.000" e a barra.
    void TiqueDoVisor();
    // O texto da barra agora, e mostrá-lo quando mudou.
    std::string TextoDaBarra() const;
    void AtualizarBarra();
    // O visor para e o seletor (e a interface) sai.
    void Fechar();
    // Só o seletor sai, sem a vista (quem desenha está sendo destruído).
    void LiberarSeletor();

    // O seletor, ou nulo antes do primeiro "Definir".
    TBalancaZELQ* Seletor() const { return fSeletor.get(); }
    // O laço de leitura da interface atual, quando ela lê por um.
    TLacoDeLeitura* Laco() const;
    // Liga o ouvinte da janela do tráfego à porta da interface atual só enquanto
    // a janela está visível; fora disso nenhuma porta tem ouvinte. Visível,
    // devolve os fatos da porta de agora: o registro começa com eles e transforma
    // cada troca de porta, dispositivo, modelo ou linha numa linha de evento.
    std::optional<TFatosDaCaptura> AcompanharTrafego(IOuvinteDeTrafego* ouvinte, bool visivel);

private:
    bool TemSeletor();

    IVistaPrincipal& fVista;
    std::unique_ptr<TBalancaZELQ> fSeletor;
    std::string fBarra; // o último texto mostrado na barra
};

} // namespace zelq
