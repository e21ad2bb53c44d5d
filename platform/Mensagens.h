// Caixas de mensagem, por um único ponto de passagem. Sem janela (as ferramentas
// de terminal, o servidor), cada mensagem vira uma linha na saída de erro; a
// janela instala as caixas do Qt (app/qt/uCaixas); nos testes, um gravador.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelq {

// Id nativo da janela principal, que a PcScale recebe; 0 quando não há. Quem tem
// janela diz como obtê-lo.
uintptr_t IdJanelaPrincipal();
void DefinirIdJanelaPrincipal(std::function<uintptr_t()> obter);

enum class TIconeMensagem { Nenhum, Aviso, Erro };

struct TMensagem {
    std::string Texto;
    std::string Titulo;
    TIconeMensagem Icone = TIconeMensagem::Nenhum;
};

// Nome da aplicação: título das caixas simples e do relatório de erros.
inline constexpr const char* NomeAplicacao = "BalancasZELQ";

class IExibidorMensagens {
public:
    virtual ~IExibidorMensagens() = default;
    virtual void Exibir(const TMensagem& msg) = 0;
};

// Troca quem mostra as caixas (nulo volta ao padrão); devolve o anterior.
IExibidorMensagens* InstalarExibidor(IExibidorMensagens* exibidor);
// O exibidor padrão (nulo: a saída de erro). A janela põe o das caixas do Qt.
void DefinirExibidorPadrao(IExibidorMensagens* exibidor);

// Mostra a caixa e espera o OK.
void ExibirMensagem(const std::string& texto, const std::string& titulo, TIconeMensagem icone);
// Caixa simples da janela principal: texto, OK e o nome da aplicação como título.
void ShowMessage(const std::string& texto);

// Relatório padrão de erros: caixa com o ícone de erro e o nome da aplicação.
// Enquanto uma caixa dessas está aberta, novos erros não empilham outra.
void RelatarErro(const std::string& mensagem);
// Relata a exceção que está sendo tratada; só dentro de um catch.
void RelatarExcecaoAtual();
// Roda f e relata qualquer exceção: nenhuma atravessa o laço de eventos do Qt.
void ExecutarProtegido(const std::function<void()>& f);

// Grava as caixas em vez de mostrá-las; instala-se ao nascer e sai ao morrer.
class TGravadorMensagens : public IExibidorMensagens {
public:
    TGravadorMensagens();
    ~TGravadorMensagens() override;
    TGravadorMensagens(const TGravadorMensagens&) = delete;
    TGravadorMensagens& operator=(const TGravadorMensagens&) = delete;

    void Exibir(const TMensagem& msg) override;
    std::vector<std::string> Textos() const;
    void Limpar() { Mensagens.clear(); }

    std::vector<TMensagem> Mensagens;
    // Chamado enquanto a "caixa" está aberta, como um laço aninhado faria.
    std::function<void(const TMensagem&)> AoExibir;

private:
    IExibidorMensagens* fAnterior;
};

} // namespace zelq
