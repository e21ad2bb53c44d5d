// O lado da balança de uma linha serial, para o simulador: um pseudo-terminal
// novo (o ZELQ abre o outro lado) ou um terminal dado (uma porta serial de
// verdade, com a linha da balança). Uma implementação por sistema.
#pragma once

#include "platform/ParametrosDeLinha.h"
#include "platform/Pausa.h"

#include <csignal>
#include <memory>
#include <string>

namespace zelq {

class ILadoDaBalanca {
public:
    virtual ~ILadoDaBalanca() = default;
    // O dispositivo que o ZELQ abre ("/dev/pts/3", "/dev/ttyUSB0").
    virtual const std::string& Dispositivo() const = 0;
    // Num pseudo-terminal a linha não tem tempo nem forma: quem simula os imita.
    virtual bool Simulada() const = 0;
    // A linha de quem abriu o outro lado bate com a dada? Num pseudo-terminal só a
    // velocidade e os stop bits se veem; num terminal de verdade, sempre.
    virtual bool LinhaConfere(const TParametrosDeLinha& linha) const = 0;
    // O que chegar até o instante (vazio no prazo ou num sinal). O dispositivo
    // que sumiu (adaptador retirado, o outro lado fechado) lança.
    virtual std::string Receber(TRelogio::time_point ate) = 0;
    // Escreve tudo, esperando a linha quando ela está cheia, até 'parar' ficar
    // diferente de zero.
    virtual void Escrever(const std::string& bytes) = 0;
};

// Vazio: um pseudo-terminal novo. Um nome de porta (COMn, \\.\NOME, /dev/NOME):
// o terminal dela, com a linha dada; o console do sistema e o que não é terminal
// são recusados com o porquê. 'parar' é lido por Escrever.
std::unique_ptr<ILadoDaBalanca> AbrirLadoDaBalanca(const std::string& porta,
                                                   const TParametrosDeLinha& linha,
                                                   const volatile std::sig_atomic_t* parar);

} // namespace zelq
