/*
 * Finds the port a server process announces by matching all the text gathered so far after each
 * read, so an announcement split between two reads is still found. An older announcement already
 * in erros matches at once.
 */
#include "tests/support/AnuncioDoServidor.h"

#include "tests/support/Ambiente.h"

#include <QRegularExpression>

namespace zelq::teste {

uint16_t EsperarAnuncio(QProcess& servidor, std::string& erros, int prazoMs) {
    const QRegularExpression em("em http://[^ ]*:(\\d+)/");
    EsperarAte(
        [&] {
            servidor.waitForReadyRead(50);
            erros += servidor.readAllStandardError().toStdString();
            return em.match(QString::fromStdString(erros)).hasMatch() ||
                   servidor.state() == QProcess::NotRunning;
        },
        prazoMs);
    const auto m = em.match(QString::fromStdString(erros));
    return m.hasMatch() ? static_cast<uint16_t>(m.captured(1).toInt()) : 0;
}

} // namespace zelq::teste
