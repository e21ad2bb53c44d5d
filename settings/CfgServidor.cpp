/*
 * Reads, completes and updates one INI section through TIniFile. Reading never writes to the file,
 * while the two other methods change it in a single Aplicar call each.
 */
#include "settings/CfgServidor.h"

#include "platform/IniFile.h"
#include "settings/uCfgBalanca.h"

namespace zelq {

namespace {

const char* const Secao = "SERVIDOR";
const char* const ChaveOrigens = "ORIGENS";
const char* const ChavePesoMinimo = "PESO_MINIMO";
const char* const ChaveTokenArquivo = "TOKEN_ARQUIVO";
const char* const PadraoOrigens = "";
const char* const PadraoPesoMinimo = "0";

} // namespace

TCfgServidor TCfgServidor::Ler(TIniFile& ini, std::vector<std::string>& avisos) {
    TCfgServidor cfg;
    cfg.origens = LerString(ini, Secao, ChaveOrigens, PadraoOrigens, false);
    cfg.tokenArquivo = LerString(ini, Secao, ChaveTokenArquivo, "", false);
    const auto minimo = ini.LerGuardado(Secao, ChavePesoMinimo);
    // A missing or empty value keeps 0 with no warning; "0,010" gives 0.01, while "-1" or "1e3"
    // warns.
    if (minimo && !minimo->empty() && !TryDecimalSimples(*minimo, cfg.pesoMinimo)) {
        avisos.push_back(
            AvisoDeValorIlegivel(ini.FileName(), ChavePesoMinimo, *minimo, PadraoPesoMinimo));
        cfg.pesoMinimo = 0;
    }
    return cfg;
}

void TCfgServidor::Completar(TIniFile& ini) {
    // An empty ORIGENS is kept as a real value, but an empty number is replaced by "0".
    ini.Aplicar({{Secao, ChaveOrigens, PadraoOrigens, TQuandoGravar::SeFaltar},
                 {Secao, ChavePesoMinimo, PadraoPesoMinimo, TQuandoGravar::SeFaltarOuVazia}});
}

void TCfgServidor::GravarOrigens(TIniFile& ini, const std::string& origens) {
    ini.Aplicar({{Secao, ChaveOrigens, origens, TQuandoGravar::Sempre}});
}

} // namespace zelq
