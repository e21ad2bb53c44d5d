#include "servidor/Instantaneo.h"

#include "platform/Texto.h"

#include <algorithm>
#include <random>
#include <utility>

namespace zelq {

namespace {

// Prato vazio: estável até o mínimo, ou negativo.
bool PratoVazio(const TLeitura& l, double minimo) {
    return l.estado == TStatusBalanca::sbExtra1 ||
           (l.estado == TStatusBalanca::sbEstavel && l.peso <= minimo);
}

// 64 bits do gerador do sistema em hexadecimal: outro a cada partida, e nenhum
// relógio a acertar.
std::string NovaExecucao() {
    std::random_device gerador;
    std::string bytes;
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>(gerador() & 0xFF);
    return BytesEmHex(bytes, "");
}

} // namespace

TInstantaneo::TInstantaneo() : fExecucao(NovaExecucao()) {}

void TInstantaneo::Publicar(TLeitura leitura) {
    // Montada fora da trava; sob ela só trocam ponteiros e contadores. O que sai
    // (a anterior, a mudança mais velha) é solto depois de a trava abrir.
    TLeituraCompartilhada nova = std::make_shared<const TLeitura>(std::move(leitura));
    TLeituraCompartilhada saiu, saiuDasMudancas;
    {
        std::lock_guard trava(fTrava);
        const TLeitura& l = *nova;
        fNumero = l.numero;
        ++fLeituras;
        const bool mudou = !fUltima || fUltima->lido != l.lido || fUltima->estado != l.estado;
        if (l.estado == TStatusBalanca::sbFalha)
            ++fFalhas;
        if (l.estado == TStatusBalanca::sbEstavel)
            fUltimaEstavel = nova;
        if (PratoVazio(l, fPesoMinimo))
            fUltimoVazio = l.numero;
        if (mudou) {
            fMudancas.push_back(nova);
            if (fMudancas.size() > MudancasGuardadas) {
                saiuDasMudancas = std::move(fMudancas.front());
                fMudancas.pop_front();
            }
        }
        saiu = std::exchange(fUltima, std::move(nova));
    }
    fNova.notify_all();
}

void TInstantaneo::DefinirPesoMinimo(double kg) {
    std::lock_guard trava(fTrava);
    fPesoMinimo = kg;
}

void TInstantaneo::DefinirPorta(const std::string& porta, const std::string& dispositivo,
                                bool aberta) {
    auto nova = std::make_shared<const TPortaServida>(TPortaServida{porta, dispositivo, aberta});
    std::lock_guard trava(fTrava);
    nova.swap(fPorta); // a anterior sai com 'nova', depois da trava
}

TLeituraCompartilhada TInstantaneo::Ultima() const {
    std::lock_guard trava(fTrava);
    return fUltima;
}

std::optional<std::string>
TInstantaneo::FalhaDe(const TLeituraCompartilhada& ultima,
                      const std::shared_ptr<const TPortaServida>& porta) {
    if (!ultima || ultima->estado != TStatusBalanca::sbFalha)
        return std::nullopt;
    if (!ultima->falha.empty())
        return ultima->falha;
    return "nenhuma resposta pela porta " + porta->porta +
           (porta->dispositivo.empty() ? "" : " (" + porta->dispositivo + ")");
}

std::optional<std::string> TInstantaneo::Falha() const {
    TLeituraCompartilhada ultima;
    std::shared_ptr<const TPortaServida> porta;
    {
        std::lock_guard trava(fTrava);
        ultima = fUltima;
        porta = fPorta;
    }
    return FalhaDe(ultima, porta);
}

TSaude TInstantaneo::Saude() const {
    std::shared_ptr<const TPortaServida> porta;
    TSaude saude;
    {
        std::lock_guard trava(fTrava);
        porta = fPorta;
        saude.leituras = fLeituras;
        saude.falhas = fFalhas;
        saude.pesoMinimo = fPesoMinimo;
        if (fUltima)
            saude.ultima = fUltima->quandoMonotonico;
    }
    saude.porta = porta->porta;
    saude.dispositivo = porta->dispositivo;
    saude.aberta = porta->aberta;
    return saude;
}

uint64_t TInstantaneo::NumeroAtual() const {
    std::lock_guard trava(fTrava);
    return fNumero;
}

bool TInstantaneo::Esperar(std::unique_lock<std::mutex>& trava,
                           TRelogioMonotonico::time_point prazo,
                           const std::function<bool()>& pronto,
                           const std::function<bool()>& desistir) const {
    // Em fatias de até um segundo, para notar quem desistiu (a conexão fechada)
    // sem esperar o prazo inteiro.
    while (!fParado && !pronto()) {
        const auto agora = TRelogioMonotonico::now();
        if (agora >= prazo)
            return false;
        fNova.wait_until(trava, std::min(prazo, agora + std::chrono::seconds(1)));
        if (desistir && !fParado && !pronto()) {
            trava.unlock();
            const bool sair = desistir();
            trava.lock();
            if (sair)
                return false;
        }
    }
    return !fParado;
}

TLeituraCompartilhada TInstantaneo::EsperarEstavel(uint64_t depoisDe,
                                                   TRelogioMonotonico::time_point prazo,
                                                   const std::function<bool()>& desistir) const {
    std::unique_lock trava(fTrava);
    const auto pronto = [&] { return fUltimaEstavel && fUltimaEstavel->numero > depoisDe; };
    if (!Esperar(trava, prazo, pronto, desistir))
        return nullptr;
    return fUltimaEstavel;
}

TProximoItem TInstantaneo::EsperarProximoItem(std::optional<uint64_t> depoisDe,
                                              TRelogioMonotonico::time_point prazo,
                                              const std::function<bool()>& desistir) {
    std::unique_lock trava(fTrava);
    // O último vendido é relido a cada leitura: o que outro pedido levou enquanto
    // este esperava também conta.
    const auto depois = [&] { return std::max(depoisDe.value_or(0), fUltimaVendida); };
    // A regra do comércio: entre dois itens a balança volta a zero, e o item é o
    // que está no prato agora.
    const auto pronto = [&] {
        const uint64_t n = depois();
        return fUltima && fUltima->numero > n && fUltimoVazio > n &&
               fUltima->estado == TStatusBalanca::sbEstavel && fUltima->peso > fPesoMinimo;
    };
    TProximoItem achado;
    if (Esperar(trava, prazo, pronto, desistir)) {
        achado.leitura = fUltima;
        achado.vendidaAntes = fUltimaVendida;
        fUltimaVendida = fUltima->numero;
        return achado;
    }
    if (fParado) {
        achado.falta = TFaltaDoItem::Parando;
        return achado;
    }
    const TLeituraCompartilhada ultima = fUltima;
    const std::shared_ptr<const TPortaServida> porta = fPorta;
    achado.falta =
        fUltimoVazio > depois() ? TFaltaDoItem::SemItemEstavel : TFaltaDoItem::PratoNaoEsvaziou;
    trava.unlock();
    if (auto falha = FalhaDe(ultima, porta)) {
        achado.falta = TFaltaDoItem::BalancaEmFalha;
        achado.motivo = std::move(*falha);
    }
    return achado;
}

void TInstantaneo::DesfazerVenda(const TProximoItem& item) {
    if (!item.leitura)
        return;
    {
        std::lock_guard trava(fTrava);
        if (fUltimaVendida != item.leitura->numero)
            return;
        fUltimaVendida = item.vendidaAntes;
    }
    fNova.notify_all();
}

std::vector<TLeituraCompartilhada>
TInstantaneo::EsperarMudancas(uint64_t& cursor, TRelogioMonotonico::time_point prazo,
                              const std::function<bool()>& desistir) const {
    std::unique_lock trava(fTrava);
    const auto pronto = [&] { return !fMudancas.empty() && fMudancas.back()->numero > cursor; };
    if (!Esperar(trava, prazo, pronto, desistir))
        return {};
    std::vector<TLeituraCompartilhada> novas;
    for (const TLeituraCompartilhada& m : fMudancas)
        if (m->numero > cursor)
            novas.push_back(m);
    cursor = fMudancas.back()->numero;
    return novas;
}

void TInstantaneo::Parar() {
    {
        std::lock_guard trava(fTrava);
        fParado = true;
    }
    fNova.notify_all();
}

bool TInstantaneo::Parado() const {
    std::lock_guard trava(fTrava);
    return fParado;
}

} // namespace zelq
