// O zelq-servidor anuncia na saída de erro onde escuta ("... em http://END:PORTA/"):
// os testes que o sobem como processo esperam esse anúncio para saber a porta.
#pragma once

#include <QProcess>

#include <cstdint>
#include <string>

namespace zelq::teste {

// Junta a saída de erro do processo em 'erros' até o anúncio chegar (ou o
// processo terminar, ou o prazo passar); devolve a porta anunciada, 0 sem anúncio.
uint16_t EsperarAnuncio(QProcess& servidor, std::string& erros, int prazoMs = 10000);

} // namespace zelq::teste
