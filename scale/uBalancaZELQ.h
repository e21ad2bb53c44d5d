// Seletor de interface: o único objeto pelo qual a janela fala com a balança.
// Guarda no máximo uma interface, criada pelo nome curto ("PcScale", "Serial")
// a partir do registro de classes. Só a thread da interface.
#pragma once

#include "scale/uBalancaBase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelq {

// Registro único de classes de interface, por nome de classe sem diferença de caixa.
class TRegistroInterfaces {
public:
    using TFabrica = std::function<TBalancaPtr()>; // instância em branco
    struct TEntrada {
        std::string NomeClasse;
        TFabrica Fabrica;
    };

    static TRegistroInterfaces& Instancia();
    // Registrar de novo uma classe já registrada não muda nada.
    void RegistrarClasse(const std::string& nomeClasse, TFabrica fabrica);
    template <class T> void RegistrarClasse() {
        RegistrarClasse(T::NomeClasse, [] { return TBalancaPtr(new T()); });
    }
    const TEntrada* ObterClasse(const std::string& nome) const;
    size_t Quantidade() const { return fEntradas.size(); }

private:
    std::vector<TEntrada> fEntradas;
};

class TBalancaZELQ {
public:
    // Registra TBalancaPcScale e TBalancaSerial; começa sem interface.
    TBalancaZELQ();
    // A interface sai pelo TDestruidorBalanca, que relata um erro do desligamento.
    ~TBalancaZELQ() = default;
    TBalancaZELQ(const TBalancaZELQ&) = delete;
    TBalancaZELQ& operator=(const TBalancaZELQ&) = delete;

    // Troca a interface pela do nome curto (vazio = "PcScale") e a prepara.
    bool DefinirInterfaceBalanca(const std::string& pInterfaceBal);
    bool AtivarLeitura();
    void DesativarLeitura();
    void ResetPesagem();
    void CarregarConfiguracoes();
    void AbrirConfiguracoes();

    const std::string& TipoInterface() const { return fTipoInterface; }
    // Destrói a interface atual (mesmo que o nome seja igual) e cria uma em branco.
    void SetTipoInterface(const std::string& valor);

    bool Ativo();
    std::string Status();
    std::string Modelo();
    int32_t Porta();
    int32_t BPS();
    double Peso();
    // Como a interface fala com a balança agora (barra de estado).
    std::string Descricao();
    // O que o operador deve conferir agora (barra de estado); vazio sem nada a dizer.
    std::string AvisoDaLeitura();
    int32_t CasasDecimais();
    void SetCasasDecimais(int32_t valor);

    // A interface atual, ou nulo (diagnóstico e testes).
    TBalancaBase* Balanca() const { return fBalanca.get(); }

private:
    bool VerificarInterface();
    // A interface, depois do aviso de que não há nenhuma (nulo) ou do erro de que
    // não foi preparada por Inicializar.
    TBalancaBase* Preparada();

    TBalancaPtr fBalanca;
    std::string fTipoInterface;
};

} // namespace zelq
