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
    l.bits = Lista({"4", "5", "6", "7", "8"}, 4);
    l.paridade = Lista({"Even", "Odd", "Nenhum", "Mark", "Space"}, 2);
    l.stop = Lista({"1", "1,5", "2"}, -1);
    return l;
}

TListasDoDialogo& TRegrasDoDialogo::Carregar() {
    TListasDoDialogo& l = fListas = ListasIniciais();
    fCfg.Carregar();
    l.modelo.Escolher(Capitalizar(fCfg.modelo));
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
    fPortaLida = fCfg.porta;
    fIndicePortaLida = l.porta.escolhido;
    l.bps.Escolher(IntToStr(fCfg.linha.bps));
    l.bits.Escolher(IntToStr(fCfg.linha.bits));
    l.paridade.Escolher(Capitalizar(TCfgBalanca::ParidadeToStr(fCfg.linha.paridade)));
    l.stop.Escolher(TextoDoStop(fCfg.linha.stop));
    return l;
}

void TRegrasDoDialogo::Gravar() {
    const TListasDoDialogo& l = fListas;
    fCfg.modelo = l.modelo.Escolhido();
    const int porta = l.porta.escolhido;
    fCfg.porta = porta >= 0 && porta == fIndicePortaLida ? fPortaLida : l.porta.Escolhido();
    fCfg.linha.bps = StrToInt(l.bps.Escolhido());
    fCfg.linha.bits = StrToInt(l.bits.Escolhido());
    fCfg.linha.paridade = TCfgBalanca::StrToParidade(l.paridade.Escolhido());
    fCfg.linha.stop = StopDoNumero(NumeroEmQualquerSeparador(l.stop.Escolhido()));
    fCfg.Gravar();
}

} // namespace zelq
