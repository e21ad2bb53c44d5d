#include "servidor/Instantaneo.h"

#include "platform/Texto.h"
#include "protocol/Leitura.h"

#include <algorithm>
#include <random>

namespace zelq {

TStatusBalanca TLeituraServida::Estado() const {
    return EstadoDaLeitura(peso);
}

namespace {

// Prato vazio: estável até o mínimo, ou negativo.
bool PratoVazio(const TLeituraServida& l, double minimo) {
    const TStatusBalanca e = l.Estado();
    return e == TStatusBalanca::sbExtra1 || (e == TStatusBalanca::sbEstavel && l.peso <= minimo);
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

void TInstantaneo::Publicar(TLeituraServida leitura) {
    // A última é compartilhada: quem só a lê copia fora da trava, e com dezenas de
    // pedidos por segundo disputando-a a thread da leitura nunca espera uma cópia
    // de textos de quem a segura.
    auto nova = std::make_shared<TLeituraServida>(std::move(leitura));
    {
        std::lock_guard trava(fTrava);
        const TLeituraServida& l = *nova;
        nova->numero = ++fNumero;
        const TStatusBalanca estado = l.Estado();
        const bool mudou = !fUltima || fUltima->peso != l.peso || fUltima->Estado() != estado;
        if (estado == TStatusBalanca::sbFalha)
            ++fSaude.falhas;
        if (estado == TStatusBalanca::sbEstavel)
            fUltimaEstavel = l;
        if (PratoVazio(l, fSaude.pesoMinimo))
            fUltimoVazio = l.numero;
        if (mudou) {
            fMudancas.push_back(l);
            if (fMudancas.size() > MudancasGuardadas)
                fMudancas.pop_front();
        }
        fUltima = std::move(nova);
    }
    fNova.notify_all();
}

void TInstantaneo::DefinirPesoMinimo(double kg) {
    std::lock_guard trava(fTrava);
    fSaude.pesoMinimo = kg;
}

void TInstantaneo::DefinirPorta(const std::string& porta, const std::string& dispositivo,
                                bool aberta) {
    std::lock_guard trava(fTrava);
    fSaude.porta = porta;
    fSaude.dispositivo = dispositivo;
    fSaude.aberta = aberta;
}

std::optional<TLeituraServida> TInstantaneo::Ultima() const {
    std::shared_ptr<const TLeituraServida> ultima;
    {
        std::lock_guard trava(fTrava);
        ultima = fUltima;
    }
    if (!ultima)
        return std::nullopt;
    return *ultima;
}

std::optional<std::string> TInstantaneo::Falha() const {
    std::lock_guard trava(fTrava);
    return FalhaSobATrava();
}

std::optional<std::string> TInstantaneo::FalhaSobATrava() const {
    if (!fUltima || fUltima->Estado() != TStatusBalanca::sbFalha)
        return std::nullopt;
    if (!fUltima->falha.empty())
        return fUltima->falha;
    return "nenhuma resposta pela porta " + fSaude.porta +
           (fSaude.dispositivo.empty() ? "" : " (" + fSaude.dispositivo + ")");
}

TSaude TInstantaneo::Saude() const {
    std::lock_guard trava(fTrava);
    TSaude saude = fSaude;
    saude.leituras = fNumero;
    if (fUltima)
        saude.ultima = fUltima->lidoEmMonotonico;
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

std::optional<TLeituraServida>
TInstantaneo::EsperarEstavel(uint64_t depoisDe, TRelogioMonotonico::time_point prazo,
                             const std::function<bool()>& desistir) const {
    std::unique_lock trava(fTrava);
    const auto pronto = [&] { return fUltimaEstavel && fUltimaEstavel->numero > depoisDe; };
    if (!Esperar(trava, prazo, pronto, desistir))
        return std::nullopt;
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
               fUltima->Estado() == TStatusBalanca::sbEstavel && fUltima->peso > fSaude.pesoMinimo;
    };
    TProximoItem achado;
    if (Esperar(trava, prazo, pronto, desistir)) {
        achado.leitura = *fUltima;
        achado.vendidaAntes = fUltimaVendida;
        fUltimaVendida = fUltima->numero;
    } else if (fParado) {
        achado.falta = TFaltaDoItem::Parando;
    } else if (auto falha = FalhaSobATrava()) {
        achado.falta = TFaltaDoItem::BalancaEmFalha;
        achado.motivo = std::move(*falha);
    } else {
        achado.falta =
            fUltimoVazio > depois() ? TFaltaDoItem::SemItemEstavel : TFaltaDoItem::PratoNaoEsvaziou;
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

std::vector<TLeituraServida>
TInstantaneo::EsperarMudancas(uint64_t& cursor, TRelogioMonotonico::time_point prazo,
                              const std::function<bool()>& desistir) const {
    std::unique_lock trava(fTrava);
    const auto pronto = [&] { return !fMudancas.empty() && fMudancas.back().numero > cursor; };
    if (!Esperar(trava, prazo, pronto, desistir))
        return {};
    std::vector<TLeituraServida> novas;
    for (const TLeituraServida& m : fMudancas)
        if (m.numero > cursor)
            novas.push_back(m);
    cursor = fMudancas.back().numero;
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
