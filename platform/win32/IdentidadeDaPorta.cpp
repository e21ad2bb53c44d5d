#include "platform/IdentidadeDaPorta.h"

#include "platform/Caminhos.h"

namespace zelq {

// As COM do Windows são do sistema, que dá um número a cada adaptador: o nome
// não passa a outro aparelho, e a reabertura segue pelo nome.
TIdentidadeDaPorta IdentidadeDaPorta(const std::string& porta) {
    TIdentidadeDaPorta id;
    id.dispositivo = CaminhoReal(CaminhoDaPorta(porta));
    return id;
}

bool NoExiste(const std::string&) {
    return true;
}

} // namespace zelq
