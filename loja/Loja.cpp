/*
 * Keeps in memory the state of each caixa of one shop and renders it as JSON. Receber applies the
 * messages and Vigiar the passing of time; both go through Atualizar, which derives the state
 * word, the lateness and the histories. fTrava guards all of it, and CaixaPara, Atualizar, Aparar,
 * Resumo, Cabecalho and Evento take no lock themselves: their caller must hold it. Changes raise
 * fVersao and removals raise fGeracao, and Esperar compares both with a client's cursor to decide
 * when to send and how much.
 */
#include "loja/Loja.h"

#include "platform/Conversao.h"
#include "platform/Json.h"
#include "platform/LerJson.h"
#include "settings/CfgMqtt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelq {

namespace {

using namespace std::chrono_literals;

int64_t Ms(std::chrono::system_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// Rounds down, so that all the readings within one second get the same number and share one point
// of the graph.
int64_t Segundo(TInstante t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Os problemas primeiro: desligado, sem notícias, falha, sem balança, e o resto.
int Ordem(const TCaixa& c) {
    if (c.estado == "Desligado")
        return 0;
    // Lateness outranks the state word, which may be old: a late caixa still in "Falha" gives 1,
    // not 2.
    if (c.atrasado)
        return 1;
    if (c.estado == "Falha")
        return 2;
    if (c.estado == "Sem balança")
        return 3;
    if (c.estado == "Sobrecarga")
        return 4;
    if (c.estado == "Oscilando")
        return 5;
    return 6;
}

// The order of the tests matters: an offline caixa is "Desligado" whatever its last reading said,
// and a closed port hides a reading that is still stored.
std::string EstadoEmPalavras(const TCaixa& c) {
    if (c.presenca == TCaixa::TPresenca::Offline)
        return "Desligado";
    if (c.portaAberta == false || !c.temLeitura)
        return "Sem balança";
    if (c.estadoLido == "sbEstavel")
        return "Estável";
    if (c.estadoLido == "sbOscilando")
        return "Oscilando";
    // "Peso negativo" é o alívio de plataforma, que a balança junta à sobrecarga.
    if (c.estadoLido == "sbSobrecarga" || c.estadoLido == "sbExtra1")
        return "Sobrecarga";
    // Any other text, an empty one included, counts as a failure.
    return "Falha";
}

void Numero(TObjetoJson& json, std::string_view chave, double valor) {
    // JSON has no NaN or infinity, so these go out as null.
    if (std::isfinite(valor))
        json.Numero(chave, valor);
    else
        json.Nulo(chave);
}

void Idade(TObjetoJson& json, std::string_view chave, const std::optional<TInstante>& t,
           TInstante agora) {
    // The clock may step back between storing the instant and asking, hence the floor of zero.
    if (t)
        json.Inteiro(chave, std::max<int64_t>(0, Ms(agora - *t)));
    else
        json.Nulo(chave);
}

// No máximo TextoNoMaximo bytes, sem partir um caractere UTF-8.
std::string Curto(std::string texto) {
    if (texto.size() <= loja::TextoNoMaximo)
        return texto;
    size_t corte = loja::TextoNoMaximo;
    // Bytes of the form 10xxxxxx continue a character. If the cut falls on the second byte of "ã",
    // it moves back one and the whole letter is left out.
    while (corte > 0 && (static_cast<unsigned char>(texto[corte]) & 0xC0) == 0x80)
        --corte;
    texto.resize(corte);
    return texto;
}

// O número de uma leitura: um inteiro que cabe, ou 0 (a mensagem vem de fora).
int64_t NumeroDaLeitura(std::optional<double> v) {
    // The limit is below 2^53, where a double still holds each integer exactly, and keeps the cast
    // within int64_t. A fraction is dropped: 12.9 gives 12.
    return v && std::isfinite(*v) && std::fabs(*v) < 9e15 ? static_cast<int64_t>(*v) : 0;
}

// Uma lista JSON montada item a item.
class TListaJson {
public:
    void Acrescentar(const std::string& item) {
        fTexto += fTexto.size() > 1 ? "," : "";
        fTexto += item;
    }
    std::string Texto() const { return fTexto + "]"; }

private:
    std::string fTexto = "[";
};

template <typename T, typename F>
size_t ContarDesde(const std::deque<T>& lista, TInstante desde, F quando) {
    return static_cast<size_t>(
        std::count_if(lista.begin(), lista.end(), [&](const T& x) { return quando(x) >= desde; }));
}

} // namespace

std::string PesoComoNoVisor(double lido) {
    // Written as a negation so that NaN, which fails every comparison, also ends up as dashes.
    if (!(lido >= 0) || lido >= 100000)
        return "--,--- kg";
    // Rounding to whole grams before splitting lets the carry reach the kilos: 1.9996 gives 2000
    // grams and "02,000 kg", while 7.5 gives 7500 and "07,500 kg".
    const auto gramas = static_cast<int64_t>(std::llround(lido * 1000));
    std::string inteiro = IntToStr(gramas / 1000);
    std::string fracao = IntToStr(gramas % 1000);
    if (inteiro.size() < 2)
        inteiro.insert(0, 2 - inteiro.size(), '0');
    fracao.insert(0, 3 - fracao.size(), '0');
    return inteiro + "," + fracao + " kg";
}

TLoja::TLoja(std::string nome, std::string prefixoDosTopicos, int intervaloPadraoS)
    : fNome(std::move(nome)), fPrefixo(std::move(prefixoDosTopicos)),
      fIntervaloPadraoS(intervaloPadraoS) {}

TCaixa* TLoja::CaixaPara(const std::string& nome, TInstante agora) {
    if (const auto i = fCaixas.find(nome); i != fCaixas.end())
        return &i->second;
    // The limit only stops new names; a caixa already known was found above and keeps being
    // updated. The null makes Receber drop the message.
    if (fCaixas.size() >= loja::CaixasNoMaximo)
        return nullptr;
    TCaixa& c = fCaixas[nome];
    c.criadoEm = agora;
    c.intervaloS = fIntervaloPadraoS;
    return &c;
}

void TLoja::Receber(std::string_view topico, std::string_view corpo, bool retida, TInstante agora) {
    if (topico.substr(0, fPrefixo.size()) != fPrefixo || corpo.size() > loja::MensagemNoMaximo)
        return;
    // The prefix must include its final slash. With "p/l/", the topic "p/l/cx1/leitura" leaves
    // "cx1/leitura", split into the name "cx1" and the subject "leitura".
    const std::string_view resto = topico.substr(fPrefixo.size());
    const size_t barra = resto.find('/');
    if (barra == std::string_view::npos)
        return;
    const std::string nome(resto.substr(0, barra));
    const std::string_view assunto = resto.substr(barra + 1);
    // Só um nome que o zelq-servidor publicaria: nada de espaços, barras ou controle.
    if (nome.empty() || NivelDeTopico(nome) != nome)
        return;

    // Everything is checked before CaixaPara is called, so a rejected message neither creates a
    // caixa nor takes up one of the limited places.
    std::optional<TValorJson> json;
    if (assunto == "leitura" || assunto == "saude" || assunto == "item") {
        json = LerJson(corpo);
        if (!json || !json->Objeto())
            return;
        // The branches below dereference the weight without testing it again and rely on this
        // check.
        if (assunto != "saude" && (!json->NumeroEm("peso")))
            return;
    } else if (assunto != "estado" || (corpo != "online" && corpo != "offline")) {
        return;
    }
    // A hora da mensagem: agora, ou a da leitura quando o broker a guardou.
    std::optional<TInstante> quando = agora;
    // A retained message may be old, so its arrival time proves nothing. Without a readable
    // "lido_em", as with "estado", there is no time at all; a date in the future is brought back
    // to now.
    if (retida) {
        quando = json ? LerDataUtc(json->TextoEm("lido_em")) : std::nullopt;
        if (quando)
            quando = std::min(*quando, agora);
    }

    std::lock_guard trava(fTrava);
    TCaixa* c = CaixaPara(nome, agora);
    if (!c)
        return;
    // Only moves forward: a retained message older than the last news does not make the caixa look
    // staler.
    if (quando && (!c->ultimaNoticia || *quando > *c->ultimaNoticia))
        c->ultimaNoticia = quando;
    if (assunto == "estado") {
        c->presenca = corpo == "online" ? TCaixa::TPresenca::Online : TCaixa::TPresenca::Offline;
    } else if (assunto == "leitura") {
        c->temLeitura = true;
        c->lido = *json->NumeroEm("peso");
        c->estadoLido = Curto(json->TextoEm("estado"));
        c->status = Curto(json->TextoEm("status"));
        c->modelo = Curto(json->TextoEm("modelo"));
        c->lidoEm = Curto(json->TextoEm("lido_em"));
        c->numeroDaLeitura = NumeroDaLeitura(json->NumeroEm("leitura"));
        // Uma leitura nova diz que o caixa vive, mesmo sem o "online" (retido antes).
        if (!retida)
            c->presenca = TCaixa::TPresenca::Online;
        // A retained reading without a date still fills the fields above, but gives no age and no
        // point in the graph.
        if (quando) {
            if (!c->ultimaLeitura || *quando > *c->ultimaLeitura)
                c->ultimaLeitura = quando;
            const int64_t s = Segundo(*quando);
            // Sem peso, ou um peso que nenhuma balança mostra: um buraco no gráfico.
            const double kg = c->lido >= 0 && c->lido < 100000 ? c->lido : std::nan("");
            // One point per second: a later reading in the same second replaces the point, and one
            // from an earlier second is left out. This keeps the seconds increasing, as Aparar and
            // the differences in Resumo need. The version is the one this message gets at the end
            // of the method, so a cursor from before it will see the point.
            if (!c->pontos.empty() && c->pontos.back().segundo == s)
                c->pontos.back() = {s, kg, fVersao + 1};
            else if (c->pontos.empty() || c->pontos.back().segundo < s)
                c->pontos.push_back({s, kg, fVersao + 1});
        }
    } else if (assunto == "saude") {
        // Kept as received; LerJson has already accepted it as an object, which is what lets
        // CaixaEmJson insert it raw.
        c->saude = std::string(corpo);
        c->portaAberta = json->LogicoEm("aberta");
        // Absent or outside 1 to 3600, the default applies: 0.5 and 7200 are both refused, and 2.7
        // becomes 2.
        const double intervalo = json->NumeroEm("intervalo").value_or(fIntervaloPadraoS);
        c->intervaloS =
            intervalo >= 1 && intervalo <= 3600 ? static_cast<int>(intervalo) : fIntervaloPadraoS;
    } else if (quando) { // item
        c->itens.push_back(
            {*quando, *json->NumeroEm("peso"), NumeroDaLeitura(json->NumeroEm("leitura"))});
        if (c->itens.size() > loja::ItensGuardados)
            c->itens.pop_front();
    }
    // Um caixa que o broker guardava: o estado dele aparece, mas não é uma mudança vista.
    Atualizar(*c, agora, !retida);
    // Raised even when the state word stays the same, since the weight, the ages or the graph may
    // have changed.
    c->versao = ++fVersao;
    fMudou.notify_all();
}

void TLoja::Atualizar(TCaixa& c, TInstante agora, bool registrar) {
    const std::string estado = EstadoEmPalavras(c);
    if (estado != c.estado) {
        // The first state of a caixa has no previous one and is not a change. With registrar false
        // the new state is still stored below, only without a history entry.
        if (!c.estado.empty() && registrar) {
            c.mudancas.push_back({agora, c.estado, estado});
            if (c.mudancas.size() > loja::MudancasGuardadas)
                c.mudancas.pop_front();
            // Counts entries into the failure, not messages: ten failed readings in a row add one.
            if (estado == "Falha") {
                c.falhas.push_back(agora);
                if (c.falhas.size() > loja::FalhasGuardadas)
                    c.falhas.pop_front();
            }
        }
        c.estado = estado;
    }
    // The tolerance follows the caixa's own interval: at 10 s, it is late after more than 10 ×
    // IntervalosDeAtraso seconds. An offline one already shows "Desligado" and is not marked late.
    c.atrasado =
        c.presenca != TCaixa::TPresenca::Offline &&
        agora - c.Noticia() > std::chrono::seconds(c.intervaloS) * loja::IntervalosDeAtraso;
    Aparar(c, agora);
}

// Removes only from the front and stops at the first entry recent enough. A dated retained item
// can sit behind a newer one and outlive its hour here, so those who read the items filter by time
// again.
void TLoja::Aparar(TCaixa& c, TInstante agora) const {
    const int64_t primeiro = Segundo(agora - loja::JanelaDoGrafico);
    while (!c.pontos.empty() && c.pontos.front().segundo < primeiro)
        c.pontos.pop_front();
    const TInstante hora = agora - loja::JanelaDaHora;
    while (!c.falhas.empty() && c.falhas.front() < hora)
        c.falhas.pop_front();
    while (!c.itens.empty() && c.itens.front().quando < hora)
        c.itens.pop_front();
}

void TLoja::Vigiar(TInstante agora) {
    std::lock_guard trava(fTrava);
    bool mudou = false;
    for (auto i = fCaixas.begin(); i != fCaixas.end();) {
        TCaixa& c = i->second;
        if (agora - c.Noticia() > loja::Esquecer) {
            i = fCaixas.erase(i);
            // A version cannot tell a client that a caixa is gone. The new generation makes its
            // next event carry the full list.
            ++fGeracao;
            mudou = true;
            continue;
        }
        const bool atrasado = c.atrasado;
        Atualizar(c, agora, true);
        // Time alone changes only the lateness, as the state word depends on stored fields.
        // Comparing this flag avoids waking the clients at each check.
        if (c.atrasado != atrasado) {
            c.versao = ++fVersao;
            mudou = true;
        }
        ++i;
    }
    if (mudou)
        fMudou.notify_all();
}

void TLoja::Parar() {
    // The flag changes under the lock, so a thread in Esperar cannot miss the notice between
    // testing its condition and going to sleep.
    std::lock_guard trava(fTrava);
    fParada = true;
    fMudou.notify_all();
}

size_t TLoja::Quantos() const {
    std::lock_guard trava(fTrava);
    return fCaixas.size();
}

TObjetoJson TLoja::Resumo(const TCaixa& c, const std::string& nome, TInstante agora,
                          uint64_t pontosDepois) const {
    TObjetoJson json;
    json.Texto("caixa", nome)
        .Texto("estado", c.estado)
        .Logico("atrasado", c.atrasado)
        .Inteiro("ordem", Ordem(c))
        // Só um caixa estável mostra peso: o de um desligado ou sem balança é velho.
        .Texto("peso", c.estado == "Estável" ? PesoComoNoVisor(c.lido) : "--,--- kg");
    // NaN becomes null in Numero, matching the dashes in the text above.
    Numero(json, "kg", c.estado == "Estável" ? c.lido : std::nan(""));
    json.Texto("status", c.status);
    Idade(json, "idade_leitura_ms", c.ultimaLeitura, agora);
    Idade(json, "idade_noticia_ms", c.Noticia(), agora);
    // The two counts filter by the hour again because entries may have expired since the last
    // Aparar.
    json.Inteiro("intervalo", c.intervaloS)
        .Inteiro("falhas_hora",
                 static_cast<int64_t>(ContarDesde(c.falhas, agora - loja::JanelaDaHora,
                                                  [](const TInstante& t) { return t; })))
        .Inteiro("itens_hora",
                 static_cast<int64_t>(ContarDesde(c.itens, agora - loja::JanelaDaHora,
                                                  [](const TItemVendido& i) { return i.quando; })));
    // [s0, g0, ds1, g1, …]: o primeiro segundo inteiro (UTC), os outros pela
    // diferença, e o peso em gramas (null sem peso): um terço do tamanho de pares.
    std::string pontos = "[";
    const int64_t primeiro = Segundo(agora - loja::JanelaDoGrafico);
    int64_t anterior = -1;
    for (const TPontoDoPeso& p : c.pontos) {
        // Zero lets every point in the window through. A point replaced within its second has a
        // newer version and is sent again.
        if (p.versao <= pontosDepois || p.segundo < primeiro)
            continue;
        if (anterior >= 0)
            pontos += ',';
        // Seconds 100, 101 and 104 with 1.5 kg, no weight and 2 kg give [100,1500,1,null,3,2000].
        // Each call starts again from a full second, so a partial event can be read on its own.
        pontos += IntToStr(anterior < 0 ? p.segundo : p.segundo - anterior) + "," +
                  (std::isfinite(p.kg) ? IntToStr(std::llround(p.kg * 1000)) : "null");
        anterior = p.segundo;
    }
    json.Bruto("pontos", pontos + "]");
    return json;
}

TObjetoJson TLoja::Cabecalho(TInstante agora) const {
    TObjetoJson broker;
    broker.Texto("servidor", fBroker.servidor).Logico("conectado", fBroker.conectado);
    if (fBroker.erro.empty())
        broker.Nulo("erro");
    else
        broker.Texto("erro", fBroker.erro);
    TObjetoJson json;
    json.Texto("loja", fNome)
        .Texto("agora", DataUtc(agora))
        .Inteiro("agora_ms", Ms(agora.time_since_epoch()))
        .Bruto("broker", broker.Texto());
    return json;
}

void TLoja::DefinirBroker(TEstadoDoBroker broker) {
    std::lock_guard trava(fTrava);
    fBroker = std::move(broker);
    // No caixa gets this version, so if nothing else changed the event carries the header with an
    // empty list.
    ++fVersao;
    fMudou.notify_all();
}

std::string TLoja::CaixasEmJson(TInstante agora) const {
    std::lock_guard trava(fTrava);
    // Holds pointers into fCaixas instead of copies, valid because the lock is held to the end.
    std::vector<std::pair<int, const std::pair<const std::string, TCaixa>*>> ordem;
    for (const auto& par : fCaixas)
        ordem.emplace_back(Ordem(par.second), &par);
    // Stable, so caixas of equal rank keep their order in fCaixas and do not swap places between
    // calls.
    std::stable_sort(ordem.begin(), ordem.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    TListaJson lista;
    for (const auto& [o, par] : ordem)
        lista.Acrescentar(Resumo(par->second, par->first, agora, 0).Texto());
    return Cabecalho(agora).Bruto("caixas", lista.Texto()).Texto();
}

std::optional<std::string> TLoja::CaixaEmJson(const std::string& nome, TInstante agora) const {
    std::lock_guard trava(fTrava);
    const auto i = fCaixas.find(nome);
    if (i == fCaixas.end())
        return std::nullopt;
    const TCaixa& c = i->second;
    TListaJson mudancas;
    // Backwards, to list the latest change first; the items below follow the same order.
    for (auto m = c.mudancas.rbegin(); m != c.mudancas.rend(); ++m)
        mudancas.Acrescentar(TObjetoJson()
                                 .Texto("quando", DataUtc(m->quando))
                                 .Texto("de", m->de)
                                 .Texto("para", m->para)
                                 .Texto());
    TListaJson itens;
    for (auto item = c.itens.rbegin(); item != c.itens.rend(); ++item)
        if (item->quando >= agora - loja::JanelaDaHora)
            itens.Acrescentar(TObjetoJson()
                                  .Texto("quando", DataUtc(item->quando))
                                  .Texto("peso", PesoComoNoVisor(item->kg))
                                  .Numero("kg", item->kg)
                                  .Inteiro("leitura", item->leitura)
                                  .Texto());
    // O resumo e, depois dele, o detalhe.
    return Resumo(c, nome, agora, 0)
        .Texto("modelo", c.modelo)
        .Texto("lido_em", c.lidoEm)
        .Inteiro("leitura", c.numeroDaLeitura)
        .Bruto("saude", c.saude.empty() ? "null" : c.saude)
        .Bruto("mudancas", mudancas.Texto())
        .Bruto("itens", itens.Texto())
        .Texto();
}

std::string TLoja::Evento(const TCursor& desde, TInstante agora) const {
    // A cursor from another generation gets every caixa with its whole graph; otherwise only those
    // changed since, with just their new points.
    const bool tudo = desde.geracao != fGeracao;
    TListaJson lista;
    for (const auto& [nome, c] : fCaixas)
        if (tudo || c.versao > desde.versao)
            lista.Acrescentar(Resumo(c, nome, agora, tudo ? 0 : desde.versao).Texto());
    return Cabecalho(agora).Logico("tudo", tudo).Bruto("caixas", lista.Texto()).Texto();
}

// Gives the event when there is news, an empty text when the deadline passes or desistir says so,
// and nullopt once the shop has stopped.
std::optional<std::string> TLoja::Esperar(TCursor& cursor,
                                          std::chrono::steady_clock::time_point prazo,
                                          const std::function<bool()>& desistir) {
    std::unique_lock trava(fTrava);
    const auto pronto = [&] {
        return fParada || fVersao > cursor.versao || cursor.geracao != fGeracao;
    };
    // News is tested before the deadline, so it is delivered even if the time is already up.
    // desistir runs with fTrava held: it must be quick and must not call the methods that lock it.
    while (!pronto()) {
        const auto agora = std::chrono::steady_clock::now();
        if (agora >= prazo || (desistir && desistir()))
            return std::string();
        // Acorda de tempo em tempo para saber se o cliente foi embora.
        fMudou.wait_until(trava, std::min(prazo, agora + 250ms));
    }
    if (fParada)
        return std::nullopt;
    std::string evento = Evento(cursor, std::chrono::system_clock::now());
    // Advanced under the same lock that built the event, so no change falls between the two.
    cursor = {fVersao, fGeracao};
    return evento;
}

} // namespace zelq
