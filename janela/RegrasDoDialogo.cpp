#include "janela/RegrasDoDialogo.h"

#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/ListaDePortas.h"
#include "platform/ParametrosDeLinha.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"

#include <algorithm>

namespace zelq {

std::string TListaDoDialogo::Escolhido() const {
    return escolhido >= 0 && escolhido < static_cast<int>(itens.size())
               ? itens[static_cast<size_t>(escolhido)].texto
               : std::string();
}

int TListaDoDialogo::Indice(const std::string& texto) const {
    for (size_t i = 0; i < itens.size(); ++i)
        if (SameText(itens[i].texto, texto))
            return static_cast<int>(i);
    return -1;
}

void TListaDoDialogo::Escolher(const std::string& texto) {
    escolhido = Indice(texto);
}

namespace {

TListaDoDialogo Lista(std::initializer_list<const char*> textos, int escolhido) {
    TListaDoDialogo lista;
    for (const char* t : textos)
        lista.itens.push_back({t, ""});
    lista.escolhido = escolhido;
    return lista;
}

} // namespace

TListasDoDialogo TRegrasDoDialogo::ListasIniciais() {
    TListasDoDialogo l;
    // "Toledo2180" e "LucasTec" também: sem eles o OK apagaria um modelo guardado.
    l.modelo.itens.push_back({"Nenhum", ""});
    for (TZelqBALModelo m :
         {TZelqBALModelo::balFilizola, TZelqBALModelo::balToledo, TZelqBALModelo::balUrano,
          TZelqBALModelo::balToledo2180, TZelqBALModelo::balLucasTec})
        l.modelo.itens.push_back({Modelos[static_cast<size_t>(m) - 1].naLista, ""});
    l.porta = Lista({"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}, 0);
    l.bps = Lista({"300", "600", "1200", "1800", "2400", "4800", "7200", "9600", "14400", "19200",
                   "38400", "57600", "115200", "128000"},
                  7);
    // Só o que a linha aceita: 4 bits a ativação recusaria.
    l.bits = Lista({"5", "6", "7", "8"}, 3);
    l.paridade = Lista({"Even", "Odd", "Nenhum", "Mark", "Space"}, 2);
    l.stop = Lista({"1", "1,5", "2"}, -1);
    return l;
}

namespace {

// Escolhe a entrada do texto; sem ela, o texto entra no fim da lista e fica
// escolhido (vazio: nada escolhido).
void EscolherOuAcrescentar(TListaDoDialogo& lista, const std::string& texto) {
    lista.Escolher(texto);
    if (lista.escolhido < 0 && !texto.empty()) {
        lista.itens.push_back({texto, ""});
        lista.escolhido = static_cast<int>(lista.itens.size()) - 1;
    }
}

} // namespace

TListasDoDialogo& TRegrasDoDialogo::Carregar() {
    TListasDoDialogo& l = fListas = ListasIniciais();
    fCfg.Carregar();
    // Um modelo que a lista não tem ("Toledo 2180") aparece como escrito.
    l.modelo.Escolher(Capitalizar(fCfg.modelo));
    if (l.modelo.escolhido < 0)
        EscolherOuAcrescentar(l.modelo, fCfg.modelo);
    // Uma porta fora da lista (COM10, \\.\ttyUSB0) entra como última entrada:
    // assim o OK a guarda como está em vez de apagá-la. Depois, as portas desta
    // máquina que faltam, lidas agora (um dispositivo que um link COMn já alcança
    // entra só pelo link).
    if (l.porta.Indice(fCfg.porta) < 0 && !fCfg.porta.empty())
        l.porta.itens.push_back({fCfg.porta, ""});
    std::vector<std::string> porLink;
    const auto listadas = ListarPortas();
    for (const TPortaListada& p : listadas)
        if (NumeroDoCom(p.porta) > 0)
            porLink.push_back(p.dispositivo);
    // Uma COMn acima de COM9 também entra (no Windows, os adaptadores USB).
    for (const TPortaListada& p : listadas) {
        if (l.porta.Indice(p.porta) >= 0 ||
            (NumeroDoCom(p.porta) <= 0 &&
             std::find(porLink.begin(), porLink.end(), p.dispositivo) != porLink.end()))
            continue;
        l.porta.itens.push_back({p.porta, p.descricao});
    }
    l.porta.Escolher(fCfg.porta);
    // Qualquer velocidade de 50 a 4 000 000 vale, e os bits fora da lista a
    // ativação recusa com o motivo: os dois aparecem como estão.
    EscolherOuAcrescentar(l.bps, IntToStr(fCfg.linha.bps));
    EscolherOuAcrescentar(l.bits, IntToStr(fCfg.linha.bits));
    l.paridade.Escolher(Capitalizar(TCfgBalanca::ParidadeToStr(fCfg.linha.paridade)));
    l.stop.Escolher(TextoDoStop(fCfg.linha.stop));
    const auto todas = l.Todas();
    for (size_t i = 0; i < todas.size(); ++i)
        fEscolhidosLidos[i] = todas[i]->escolhido;
    return l;
}

void TRegrasDoDialogo::Gravar() {
    const auto todas = fListas.Todas();
    const TTextosDaBalanca& lidos = fCfg.guardados;
    // O texto lido de cada lista em que o operador não mexeu.
    const auto comoLido = [&](size_t i, const std::optional<std::string>& lido) {
        return todas[i]->escolhido >= 0 && todas[i]->escolhido == fEscolhidosLidos[i]
                   ? lido
                   : std::nullopt;
    };
    const TTextosDaBalanca manter{comoLido(0, lidos.modelo),   comoLido(1, lidos.porta),
                                  comoLido(2, lidos.bps),      comoLido(3, lidos.bits),
                                  comoLido(4, lidos.paridade), comoLido(5, lidos.stop)};
    const TListasDoDialogo& l = fListas;
    fCfg.modelo = l.modelo.Escolhido();
    fCfg.porta = l.porta.Escolhido();
    if (!manter.bps)
        fCfg.linha.bps = StrToInt(l.bps.Escolhido());
    if (!manter.bits)
        fCfg.linha.bits = StrToInt(l.bits.Escolhido());
    fCfg.linha.paridade = TCfgBalanca::StrToParidade(l.paridade.Escolhido());
    if (!manter.stop)
        fCfg.linha.stop = StopDoNumero(NumeroEmQualquerSeparador(l.stop.Escolhido()));
    fCfg.Gravar(manter);
}

} // namespace zelq
