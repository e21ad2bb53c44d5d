// No Linux o serviço é a unidade do systemd: quem instala é o pacote, e quem liga
// é o administrador com o systemctl.
#include "servidor/Servico.h"

#include <stdexcept>

namespace zelq {

namespace {

[[noreturn]] void PeloSystemd() {
    throw std::runtime_error(
        "no Linux o serviço é a unidade zelq-servidor.service do systemd, que vem no pacote "
        "zelq-ferramentas: sudo systemctl enable --now zelq-servidor (a configuração fica em " +
        ArquivoDaMaquina() + ").");
}

} // namespace

std::string ArquivoDaMaquina() {
    return "/etc/zelq/ZELQ.INI";
}

std::string ArquivoDaMaquinaParaGravar() {
    return ArquivoDaMaquina();
}

void ConferirAdministrador() {
    PeloSystemd();
}

void PrepararArquivoDaMaquina(const std::string&) {
    PeloSystemd();
}

void InstalarServico(const std::vector<std::string>&) {
    PeloSystemd();
}

void RemoverServico() {
    PeloSystemd();
}

int RodarComoServico(const TCorpoDoServico& corpo, TPedidoDeFim&) {
    // O systemd roda o programa como roda no terminal: o fim chega por SIGTERM.
    return corpo([] {});
}

} // namespace zelq
