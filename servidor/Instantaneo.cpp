/*
 * Passes scale readings from the one thread that publishes to the threads that read or wait. A
 * publication copies the current TEstado, changes the copy and swaps it in whole, so a reader
 * never mixes two readings. The writer then only signals a semaphore; the Despertador thread takes
 * fTrava and notifies the waits, which all run through Esperar with a condition of their own.
 * fTrava also guards fUltimaVendida and fParado, which makes finding an item and marking it sold a
 * single step.
 */
#include "servidor/Instantaneo.h"

#include "platform/Texto.h"

#include <algorithm>
#include <random>
#include <utility>

namespace zelq {

namespace {

// Prato vazio: estável até o mínimo, ou negativo.
bool PratoVazio(const TLeitura& l, double minimo) {
    // A weight equal to the minimum is still empty, because an item must be above it: with 0.02
    // kg, 0.02 is empty and 0.021 can be an item.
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

// fDespertador is declared last, so the flags, semaphore and lock its thread uses exist before it
// starts.
TInstantaneo::TInstantaneo()
    : fExecucao(NovaExecucao()), fEstado(std::make_shared<const TEstado>()),
      fDespertador([this] { Despertador(); }) {}

TInstantaneo::~TInstantaneo() {
    // Set before the signal: whether that signal is new or joins a pending one, the thread reads
    // fFim after taking it.
    fFim = true;
    Acordar();
    fDespertador.join();
}

// A binary_semaphore must not be released above one; the flag ensures that by allowing a single
// untaken signal.
void TInstantaneo::Acordar() {
    // Um sinal por vez: o despertador ainda não viu o anterior, e verá este junto.
    if (!fAcordarPendente.exchange(true))
        fAcordar.release();
}

void TInstantaneo::Despertador() {
    for (;;) {
        fAcordar.acquire();
        // Cleared before the notify, so a publication from here on sends its own signal and is not
        // lost.
        fAcordarPendente = false;
        if (fFim)
            return;
        // Quem conferiu o estado antes da publicação está, depois da trava, dentro
        // do wait: o notify o alcança.
        { std::lock_guard trava(fTrava); }
        fNova.notify_all();
    }
}

void TInstantaneo::PublicarEstado(TEstado estado) {
    fEstado.Publicar(std::make_shared<const TEstado>(std::move(estado)));
    Acordar();
}

void TInstantaneo::Publicar(TLeitura leitura) {
    TLeituraCompartilhada nova = std::make_shared<const TLeitura>(std::move(leitura));
    TEstado e = *fEstado.DoEscritor();
    const TLeitura& l = *nova;
    e.numero = l.numero;
    ++e.leituras;
    // The first reading counts as a change; a later one enters mudancas only if lido or estado
    // differs from the reading just before it.
    const bool mudou = !e.ultima || e.ultima->lido != l.lido || e.ultima->estado != l.estado;
    if (l.estado == TStatusBalanca::sbFalha)
        ++e.falhas;
    if (l.estado == TStatusBalanca::sbEstavel)
        e.ultimaEstavel = nova;
    if (PratoVazio(l, e.pesoMinimo))
        e.ultimoVazio = l.numero;
    if (mudou) {
        // A copy, because other threads may still be walking the published list. The 65th change
        // pushes out the oldest.
        auto mudancas = std::make_shared<std::deque<TLeituraCompartilhada>>(*e.mudancas);
        mudancas->push_back(nova);
        if (mudancas->size() > MudancasGuardadas)
            mudancas->pop_front();
        e.mudancas = std::move(mudancas);
    }
    e.ultima = std::move(nova);
    PublicarEstado(std::move(e));
}

void TInstantaneo::DefinirPesoMinimo(double kg) {
    TEstado e = *fEstado.DoEscritor();
    e.pesoMinimo = kg;
    PublicarEstado(std::move(e));
}

void TInstantaneo::DefinirPorta(const std::string& porta, const std::string& dispositivo,
                                bool aberta) {
    const TPortaServida& atual = *fEstado.DoEscritor()->porta;
    if (atual.porta == porta && atual.dispositivo == dispositivo && atual.aberta == aberta)
        return;
    TEstado e = *fEstado.DoEscritor();
    e.porta = std::make_shared<const TPortaServida>(TPortaServida{porta, dispositivo, aberta});
    PublicarEstado(std::move(e));
}

TLeituraCompartilhada TInstantaneo::Ultima() const {
    return fEstado.Ler()->ultima;
}

std::optional<std::string> TInstantaneo::FalhaDe(const TEstado& e) {
    if (!e.ultima || e.ultima->estado != TStatusBalanca::sbFalha)
        return std::nullopt;
    if (!e.ultima->falha.empty())
        return e.ultima->falha;
    return "nenhuma resposta pela porta " + e.porta->porta +
           (e.porta->dispositivo.empty() ? "" : " (" + e.porta->dispositivo + ")");
}

std::optional<std::string> TInstantaneo::Falha() const {
    return FalhaDe(*fEstado.Ler());
}

TSaude TInstantaneo::Saude() const {
    // A single Ler serves all the fields; a second one could return a newer state.
    const std::shared_ptr<const TEstado> e = fEstado.Ler();
    TSaude saude;
    saude.leituras = e->leituras;
    saude.falhas = e->falhas;
    saude.pesoMinimo = e->pesoMinimo;
    if (e->ultima)
        saude.ultima = e->ultima->quandoMonotonico;
    saude.porta = e->porta->porta;
    saude.dispositivo = e->porta->dispositivo;
    saude.aberta = e->porta->aberta;
    return saude;
}

uint64_t TInstantaneo::NumeroAtual() const {
    return fEstado.Ler()->numero;
}

// The caller holds trava, and holds it again on return. The condition is tested before the
// deadline, so one already met succeeds even with prazo past, unless the server has stopped. If
// nothing wakes it, a wait of 2.5 s runs in slices of 1, 1 and 0.5 s.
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
        // desistir runs without the lock, so a slow answer does not hold up the Despertador or the
        // other waits. The loop then tests pronto again, since a reading may have come meanwhile.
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
    TLeituraCompartilhada achada;
    const auto pronto = [&] {
        // The stable reading need not be the last one: with depoisDe 6, stable reading 7 serves
        // even after an unstable 8.
        achada = fEstado.Ler()->ultimaEstavel;
        return achada && achada->numero > depoisDe;
    };
    if (!Esperar(trava, prazo, pronto, desistir))
        return nullptr;
    return achada;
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
    std::shared_ptr<const TEstado> e;
    // With depoisDe 10 and 12 the last sold, n is 12: an empty plate at 13 and a stable item at 15
    // satisfy it. Once 15 is sold, another waiting request needs an empty plate after 15.
    const auto pronto = [&] {
        e = fEstado.Ler();
        const uint64_t n = depois();
        return e->ultima && e->ultima->numero > n && e->ultimoVazio > n &&
               e->ultima->estado == TStatusBalanca::sbEstavel && e->ultima->peso > e->pesoMinimo;
    };
    TProximoItem achado;
    if (Esperar(trava, prazo, pronto, desistir)) {
        achado.leitura = e->ultima;
        achado.vendidaAntes = fUltimaVendida;
        // Still under the lock held since pronto accepted e, so no other request can take the same
        // reading.
        fUltimaVendida = e->ultima->numero;
        return achado;
    }
    if (fParado) {
        achado.falta = TFaltaDoItem::Parando;
        return achado;
    }
    // Rereads the state to explain the missing item. The comparison needs the lock because
    // depois() reads fUltimaVendida; a failed last reading then overrides either reason.
    e = fEstado.Ler();
    achado.falta =
        e->ultimoVazio > depois() ? TFaltaDoItem::SemItemEstavel : TFaltaDoItem::PratoNaoEsvaziou;
    trava.unlock();
    if (auto falha = FalhaDe(*e)) {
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
        // Only the latest sale can be undone: if 15 and then 21 were sold, going back to 12 for
        // the sake of 15 would also release 21.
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
    std::shared_ptr<const std::deque<TLeituraCompartilhada>> mudancas;
    const auto pronto = [&] {
        mudancas = fEstado.Ler()->mudancas;
        return !mudancas->empty() && mudancas->back()->numero > cursor;
    };
    if (!Esperar(trava, prazo, pronto, desistir))
        return {};
    // The list is never altered once published and mudancas keeps it alive, so it can be walked
    // without the lock.
    trava.unlock();
    std::vector<TLeituraCompartilhada> novas;
    // With cursor 40 and changes 38, 41 and 45, this returns 41 and 45 and moves the cursor to 45.
    // Changes already pushed out of the list are skipped.
    for (const TLeituraCompartilhada& m : *mudancas)
        if (m->numero > cursor)
            novas.push_back(m);
    cursor = mudancas->back()->numero;
    return novas;
}

void TInstantaneo::Parar() {
    {
        // Changed under the lock so that a wait cannot test fParado, miss the notify and then
        // sleep.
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
