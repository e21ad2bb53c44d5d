// A loja em memória: o que cada mensagem do broker faz com o caixa, a ordem dos
// problemas, os atrasos e os limites (pontos, mudanças, itens, caixas esquecidos).
#include "loja/Loja.h"
#include "platform/Conversao.h"
#include "platform/LerJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zelq;
using namespace std::chrono_literals;

namespace {

// Fixed arrival time for nearly all the tests, 09:00 UTC. Time reaches the store as an argument,
// so a test jumps hours ahead by passing T0 + 24h and has ages it can work out by hand.
const TInstante T0 = std::chrono::sys_days(std::chrono::year(2026) / 12 / 18) + 9h;

// Builds a reading body by plain concatenation. std::to_string writes six decimals, so 1.25 goes
// out as 1.250000, and estado goes in unescaped, so it must not contain quotes or backslashes.
std::string Leitura(double peso, const std::string& estado = "sbEstavel",
                    const std::string& lidoEm = "") {
    std::string json = "{\"peso\":" + std::to_string(peso) + ",\"estado\":\"" + estado +
                       "\",\"status\":\"texto\",\"modelo\":\"Toledo\",\"leitura\":7";
    // With an empty lidoEm the field is left out, not sent empty, so the reading carries no time
    // of its own.
    if (!lidoEm.empty())
        json += ",\"lido_em\":\"" + lidoEm + "\"";
    return json + "}";
}

// GoogleTest builds a new fixture for each test, so no box, change or item passes from one test to
// the next.
class Loja : public ::testing::Test {
protected:
    TLoja loja{"loja-07", "zelq/loja-07/"};

    // Messages sent without a time arrive together at T0. A test about ages or limits has to pass
    // quando itself, and retida marks what the broker had stored before the subscription.
    void Mandar(const std::string& caixa, const std::string& assunto, const std::string& corpo,
                TInstante quando = T0, bool retida = false) {
        loja.Receber("zelq/loja-07/" + caixa + "/" + assunto, corpo, retida, quando);
    }
    // A helper that returns a value cannot use ASSERT, so a parse failure is recorded with EXPECT
    // and an empty value goes back to the caller.
    TValorJson Caixas(TInstante agora = T0) const {
        auto json = LerJson(loja.CaixasEmJson(agora));
        EXPECT_TRUE(json);
        return json ? *json : TValorJson();
    }
    TValorJson Caixa(const std::string& nome, TInstante agora = T0) const {
        const auto texto = loja.CaixaEmJson(nome, agora);
        EXPECT_TRUE(texto) << nome;
        auto json = texto ? LerJson(*texto) : std::nullopt;
        EXPECT_TRUE(json);
        return json ? *json : TValorJson();
    }
    // Takes the names in the order of the JSON array without sorting them, so a comparison checks
    // the order the store chose.
    std::vector<std::string> Ordem(TInstante agora = T0) const {
        std::vector<std::string> nomes;
        const TValorJson caixas = Caixas(agora);
        for (const TValorJson& c : caixas.Campo("caixas")->Itens())
            nomes.push_back(c.TextoEm("caixa"));
        return nomes;
    }
};

} // namespace

TEST(PesoComoNoVisor, Formas) {
    // Three decimals, rounded: 12.3456 becomes 12,346 and 0.0005 becomes 00,001. Two integer
    // digits are a minimum, not a cut, as 123.4 shows. Negative values and NaN become dashes.
    struct {
        double kg;
        const char* texto;
    } casos[] = {{1.25, "01,250 kg"},   {0, "00,000 kg"},           {12.3456, "12,346 kg"},
                 {0.0005, "00,001 kg"}, {123.4, "123,400 kg"},      {-1, "--,--- kg"},
                 {-3, "--,--- kg"},     {std::nan(""), "--,--- kg"}};
    for (const auto& c : casos)
        EXPECT_EQ(PesoComoNoVisor(c.kg), c.texto) << c.kg;
}

TEST(LerDataUtc, FormasDoLidoEm) {
    EXPECT_EQ(LerDataUtc("2026-12-18T09:00:00.250Z"), T0 + 250ms);
    EXPECT_EQ(LerDataUtc("2026-12-18T09:00:00Z"), T0);
    // Near misses of the accepted form: a space for the T, month 13, 30 February, hour 24, a
    // two-digit fraction, an offset in place of Z. The years 1013 and 9999 are well formed but lie
    // beyond what a 64-bit count of nanoseconds from 1970 can hold.
    for (const char* texto :
         {"", "2026-12-18 09:00:00Z", "2026-13-18T09:00:00Z", "2026-02-30T09:00:00Z",
          "2026-12-18T24:00:00Z", "2026-12-18T09:00:00.25Z", "2026-12-18T09:00:00+03:00", "abcd",
          "1013-12-18T09:00:00.000Z", "9999-12-18T09:00:00Z"})
        EXPECT_FALSE(LerDataUtc(texto)) << texto;
}

TEST_F(Loja, EstadoEmPalavrasDeCadaSequencia) {
    // Each case uses its own box name, so the sequences share one store without touching each
    // other. In the states with no usable weight dashes are expected even if a good weight came
    // earlier, as in porta-fechada, where 1.25 precedes the closed port.
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> mensagens;
        const char* estado;
        const char* peso;
    } casos[] = {
        {"estavel", {{"estado", "online"}, {"leitura", Leitura(1.25)}}, "Estável", "01,250 kg"},
        {"oscilando", {{"leitura", Leitura(-1, "sbOscilando")}}, "Oscilando", "--,--- kg"},
        {"sobrecarga", {{"leitura", Leitura(-3, "sbSobrecarga")}}, "Sobrecarga", "--,--- kg"},
        {"negativo", {{"leitura", Leitura(-2, "sbExtra1")}}, "Sobrecarga", "--,--- kg"},
        {"falha", {{"leitura", Leitura(-9, "sbFalha")}}, "Falha", "--,--- kg"},
        {"estranho", {{"leitura", Leitura(-9, "outra")}}, "Falha", "--,--- kg"},
        {"porta-fechada",
         {{"leitura", Leitura(1.25)}, {"saude", "{\"aberta\":false}"}},
         "Sem balança",
         "--,--- kg"},
        {"so-online", {{"estado", "online"}}, "Sem balança", "--,--- kg"},
        {"desligado", {{"leitura", Leitura(2)}, {"estado", "offline"}}, "Desligado", "--,--- kg"},
        {"voltou", {{"estado", "offline"}, {"leitura", Leitura(2)}}, "Estável", "02,000 kg"},
    };
    for (const Caso& c : casos) {
        // Order is part of the case: desligado and voltou send the same two messages in opposite
        // order, and the later one decides the state.
        for (const auto& [assunto, corpo] : c.mensagens)
            Mandar(c.nome, assunto, corpo);
        const TValorJson caixa = Caixa(c.nome);
        EXPECT_EQ(caixa.TextoEm("estado"), c.estado) << c.nome;
        EXPECT_EQ(caixa.TextoEm("peso"), c.peso) << c.nome;
    }
}

TEST_F(Loja, MensagensQueFicamDeFora) {
    // Valid JSON with a weight, so its size, a little over 17 KiB, is the one reason left to
    // refuse it.
    const std::string grande = "{\"peso\":1,\"x\":\"" + std::string(17 * 1024, 'a') + "\"}";
    // Right subject and body under another store's prefix; the next line has the right prefix but
    // no box name in the topic.
    loja.Receber("zelq/outra-loja/cx1/leitura", Leitura(1), false, T0);
    loja.Receber("zelq/loja-07/leitura", Leitura(1), false, T0);
    for (const char* nome : {"caixa 1", "a+b", "ç", ""})
        Mandar(nome, "leitura", Leitura(1));
    // From here on the box name is good and the fault is elsewhere: cut JSON, an array, no weight,
    // a weight as text, an extra topic level, an unknown state word, an unknown subject, an item
    // without weight.
    Mandar("cx1", "leitura", "{\"peso\":");
    Mandar("cx1", "leitura", "[1,2]");
    Mandar("cx1", "leitura", "{\"estado\":\"sbEstavel\"}");
    Mandar("cx1", "leitura", "{\"peso\":\"1,25\"}");
    Mandar("cx1", "leitura/velha", Leitura(1));
    Mandar("cx1", "estado", "talvez");
    Mandar("cx1", "outro", "{}");
    Mandar("cx1", "item", "{}");
    Mandar("cx1", "leitura", grande);
    // Zero boxes, not just zero readings: a refused message must not create its box either.
    EXPECT_EQ(loja.Quantos(), 0u);
    // Um texto comprido dentro do limite da mensagem fica curto (e inteiro em UTF-8).
    Mandar("cx1", "leitura",
           "{\"peso\":1,\"estado\":\"sbEstavel\",\"status\":\"" + std::string(199, 'a') +
               "\u00e9\u00e9\"}");
    // The text has 199 letters and two accented ones of two bytes each, 203 bytes in all. A cut at
    // 200 would split the first accented letter, so that letter is expected to go whole, leaving
    // 199.
    EXPECT_EQ(Caixa("cx1").TextoEm("status"), std::string(199, 'a'));
}

TEST_F(Loja, ProblemasPrimeiro) {
    Mandar("e-estavel", "leitura", Leitura(1));
    // Sent after e-estavel but expected before it, which shows that boxes in the same state are
    // sorted by name and not by arrival.
    Mandar("a-estavel", "leitura", Leitura(1));
    Mandar("oscila", "leitura", Leitura(-1, "sbOscilando"));
    Mandar("sobre", "leitura", Leitura(-3, "sbSobrecarga"));
    Mandar("sem", "estado", "online");
    Mandar("falha", "leitura", Leitura(-9, "sbFalha"));
    Mandar("off", "estado", "offline");
    // Calado desde T0, num intervalo de 1 s, enquanto os outros falam.
    Mandar("calado", "saude", "{\"aberta\":true,\"intervalo\":1}");
    Mandar("calado", "leitura", Leitura(1));
    // Five seconds exceed three intervals of calado, which declared 1 s.
    const TInstante depois = T0 + 5s;
    for (const char* nome : {"e-estavel", "a-estavel", "oscila", "sobre", "falha"})
        loja.Receber(std::string("zelq/loja-07/") + nome + "/saude", "{\"aberta\":true}", false,
                     depois);
    // This box has had neither reading nor health, so its fresh news is another online, which
    // leaves it at "Sem balança".
    Mandar("sem", "estado", "online", depois);
    loja.Vigiar(depois);
    EXPECT_EQ(Ordem(depois), (std::vector<std::string>{"off", "calado", "falha", "sem", "sobre",
                                                       "oscila", "a-estavel", "e-estavel"}));
}

TEST_F(Loja, AtrasoPeloIntervaloDoCaixa) {
    Mandar("cx1", "saude", "{\"aberta\":true,\"intervalo\":5}");
    Mandar("cx1", "leitura", Leitura(1));
    Mandar("cx2", "leitura", Leitura(1)); // sem saúde: o intervalo padrão, 10 s
    // A box is late after three of its intervals: 15 s for cx1 and 30 s for cx2. The checks at 14,
    // 16 and 31 s fall on either side of those limits.
    loja.Vigiar(T0 + 14s);
    EXPECT_FALSE(Caixa("cx1", T0 + 14s).LogicoEm("atrasado").value());
    loja.Vigiar(T0 + 16s);
    EXPECT_TRUE(Caixa("cx1", T0 + 16s).LogicoEm("atrasado").value());
    EXPECT_FALSE(Caixa("cx2", T0 + 16s).LogicoEm("atrasado").value());
    EXPECT_EQ(Caixa("cx1", T0 + 16s).NumeroEm("idade_noticia_ms"), 16000);
    loja.Vigiar(T0 + 31s);
    EXPECT_TRUE(Caixa("cx2", T0 + 31s).LogicoEm("atrasado").value());
    // Uma notícia tira o atraso; desligado não é atrasado (já diz mais).
    Mandar("cx1", "leitura", Leitura(1), T0 + 32s);
    Mandar("cx2", "estado", "offline", T0 + 32s);
    loja.Vigiar(T0 + 60s);
    // The last news of cx1 came at 32 s, so at 60 s it has been silent for 28 s, past its 15 s
    // again.
    EXPECT_TRUE(Caixa("cx1", T0 + 60s).LogicoEm("atrasado").value());
    EXPECT_FALSE(Caixa("cx2", T0 + 60s).LogicoEm("atrasado").value());
}

TEST_F(Loja, UmPontoPorSegundoNosUltimosDezMinutos) {
    // 3 leituras por segundo, por 11 minutos: fica um ponto por segundo, o último
    // de cada segundo, e só os dos últimos 10 minutos.
    TInstante t = T0;
    // 1980 readings 333 ms apart cover about 659 s, longer than the ten minutes kept. The weight
    // cycles through 1.000, 1.001 and 1.002.
    for (int i = 0; i < 3 * 660; ++i, t += 333ms)
        Mandar("cx1", "leitura", Leitura(1 + (i % 3) * 0.001), t);
    // Copied out because the document Caixa returns is a temporary, gone at the end of this
    // statement.
    const TValorJson pontos = *Caixa("cx1", t).Campo("pontos");
    // The array is flat, seconds and grams alternating, so two elements make one point. The count
    // may differ from 600 by one, depending on how the window's ends fall within a second.
    const size_t n = pontos.Itens().size() / 2;
    EXPECT_GE(n, 599u);
    EXPECT_LE(n, 601u);
    // Em [s0, g0, ds1, g1…] os passos são de um segundo, e o peso em gramas.
    for (size_t i = 2; i < pontos.Itens().size(); i += 2)
        EXPECT_EQ(pontos.Itens()[i].Numero(), 1.0) << i;
    // The first element is an absolute time in seconds since 1970; the following ones are steps
    // from the point before.
    EXPECT_GE(pontos.Itens()[0].Numero().value(),
              std::chrono::floor<std::chrono::seconds>((t - 601s).time_since_epoch()).count());
    // Uma falha entra como buraco (null).
    Mandar("cx1", "leitura", Leitura(-9, "sbFalha"), t + 2s);
    // Read at t + 2s, a second with no reading yet, so the failure gets its own point, and its
    // missing weight is the last element.
    const TValorJson depois = *Caixa("cx1", t + 2s).Campo("pontos");
    EXPECT_EQ(depois.Itens().back().Tipo(), TValorJson::TTipo::Nulo);
}

TEST_F(Loja, MudancasFalhasEItensComLimite) {
    TInstante t = T0;
    // A good reading first, so that the first failure in the loop is a change of state.
    Mandar("cx1", "leitura", Leitura(1), t);
    for (int i = 0; i < 40; ++i) {
        // t += 1s moves the clock before the call and passes the new time. The 40 rounds make 80
        // changes, more than the 50 kept.
        Mandar("cx1", "leitura", Leitura(-9, "sbFalha"), t += 1s);
        Mandar("cx1", "leitura", Leitura(1), t += 1s);
    }
    // The items take 1005 s after the 80 s of failures, still inside one hour, so what drops the
    // first five is the limit of 1000 and not their age.
    for (int i = 0; i < 1005; ++i)
        Mandar("cx1", "item", Leitura(0.5 + i * 0.001), t += 1s);
    TValorJson caixa = Caixa("cx1", t);
    EXPECT_EQ(caixa.Campo("mudancas")->Itens().size(), 50u);
    // A mais nova primeiro.
    EXPECT_EQ(caixa.Campo("mudancas")->Itens()[0].TextoEm("para"), "Estável");
    EXPECT_EQ(caixa.Campo("mudancas")->Itens()[0].TextoEm("de"), "Falha");
    // The 50 newest changes hold just 25 failures, so this count of 40 cannot be taken from the
    // trimmed list.
    EXPECT_EQ(caixa.NumeroEm("falhas_hora"), 40);
    EXPECT_EQ(caixa.Campo("itens")->Itens().size(), 1000u);
    // Newest first: the last item has i = 1004, and 0.5 + 1.004 gives 1.504.
    EXPECT_EQ(caixa.Campo("itens")->Itens()[0].TextoEm("peso"), "01,504 kg");
    EXPECT_EQ(caixa.NumeroEm("itens_hora"), 1000);
    // Uma hora depois, a hora passou: nada de falhas nem itens; as mudanças ficam.
    loja.Vigiar(t + 61min);
    caixa = Caixa("cx1", t + 61min);
    EXPECT_EQ(caixa.NumeroEm("falhas_hora"), 0);
    EXPECT_EQ(caixa.Campo("itens")->Itens().size(), 0u);
    EXPECT_EQ(caixa.Campo("mudancas")->Itens().size(), 50u);
}

// O que o broker guardava chega ao assinar: a hora é a da leitura, e não conta
// como mudança vista.
TEST_F(Loja, RetidasNaChegada) {
    Mandar("cx1", "estado", "online", T0, true);
    Mandar("cx1", "leitura", Leitura(-9, "sbFalha", "2026-12-18T08:58:00.000Z"), T0, true);
    Mandar("cx1", "saude", "{\"aberta\":true}", T0, true);
    TValorJson caixa = Caixa("cx1");
    EXPECT_EQ(caixa.TextoEm("estado"), "Falha");
    // The reading says 08:58 and now is 09:00, so its age is 120 s, although it arrived this
    // instant.
    EXPECT_EQ(caixa.NumeroEm("idade_leitura_ms"), 120000);
    // The state is "Falha", yet a failure found already stored counts neither as one of this hour
    // nor as a change.
    EXPECT_EQ(caixa.NumeroEm("falhas_hora"), 0);
    EXPECT_EQ(caixa.Campo("mudancas")->Itens().size(), 0u);
    // Passou do intervalo desde a leitura guardada: já está atrasado.
    loja.Vigiar(T0);
    // No interval was given, so the limit is three times the default 10 s, and the reading is 120
    // s old.
    EXPECT_TRUE(Caixa("cx1").LogicoEm("atrasado").value());
    // Um caixa que o broker guarda há dias é esquecido na primeira vigia.
    Mandar("velho", "estado", "offline", T0, true);
    Mandar("velho", "leitura", Leitura(1, "sbEstavel", "2026-12-15T09:00:00.000Z"), T0, true);
    // The old box enters on arrival and stays until Vigiar runs, so the same messages give two
    // boxes here and one after it.
    EXPECT_EQ(loja.Quantos(), 2u);
    loja.Vigiar(T0 + 1s);
    EXPECT_EQ(loja.Quantos(), 1u);
}

TEST_F(Loja, EsquecidoDepoisDeUmDia) {
    Mandar("cx1", "leitura", Leitura(1));
    Mandar("cx2", "leitura", Leitura(1), T0 + 2h);
    // Exactly 24 h is still kept; one second more drops cx1, while cx2, heard two hours later,
    // stays.
    loja.Vigiar(T0 + 24h);
    EXPECT_EQ(loja.Quantos(), 2u);
    loja.Vigiar(T0 + 24h + 1s);
    EXPECT_EQ(Ordem(T0 + 24h + 1s), std::vector<std::string>{"cx2"});
    // Um nome novo depois do limite fica de fora; os que já estão seguem.
    for (size_t i = loja.Quantos(); i < loja::CaixasNoMaximo; ++i)
        Mandar("n" + std::to_string(i), "estado", "online", T0 + 25h);
    Mandar("mais-um", "estado", "online", T0 + 25h);
    Mandar("cx2", "leitura", Leitura(3), T0 + 25h);
    // Before :: the compiler looks up only namespaces and types, so this loja is the namespace and
    // not the fixture's member.
    EXPECT_EQ(loja.Quantos(), loja::CaixasNoMaximo);
    EXPECT_FALSE(loja.CaixaEmJson("mais-um", T0 + 25h));
    EXPECT_EQ(Caixa("cx2", T0 + 25h).TextoEm("peso"), "03,000 kg");
}

// O fluxo de eventos: tudo na primeira vez, depois só o que mudou (com os pontos
// novos), tudo de novo quando um caixa é esquecido, e nada quando a loja para.
TEST_F(Loja, EventosDoFluxo) {
    // Esperar takes a steady-clock deadline and no current time, so the messages here are stamped
    // from the real clock instead of T0.
    const auto agora = std::chrono::system_clock::now();
    loja.Receber("zelq/loja-07/cx1/leitura", Leitura(1), false, agora);
    loja.Receber("zelq/loja-07/cx2/leitura", Leitura(2), false, agora);
    // Remembers what this reader has already been given, so the same one has to go through all the
    // calls in order.
    TLoja::TCursor cursor;
    // A lambda, so the 50 ms count from each call and not from the start of the test.
    const auto prazo = [] { return std::chrono::steady_clock::now() + 50ms; };
    auto evento = loja.Esperar(cursor, prazo(), {});
    ASSERT_TRUE(evento);
    auto json = LerJson(*evento);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->LogicoEm("tudo"), true);
    EXPECT_EQ(json->Campo("caixas")->Itens().size(), 2u);
    EXPECT_EQ(json->TextoEm("loja"), "loja-07");
    EXPECT_TRUE(json->Campo("broker")->Objeto());

    EXPECT_EQ(loja.Esperar(cursor, prazo(), {}), std::string()) << "nada mudou: vazio no prazo";

    // One second later, so the weight makes a new point instead of replacing the one of the same
    // second.
    loja.Receber("zelq/loja-07/cx2/leitura", Leitura(2.5), false, agora + 1s);
    json = LerJson(*loja.Esperar(cursor, prazo(), {}));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->LogicoEm("tudo"), false);
    ASSERT_EQ(json->Campo("caixas")->Itens().size(), 1u);
    // Points into json, so it must not be used after json is assigned again further down.
    const TValorJson& cx2 = json->Campo("caixas")->Itens()[0];
    EXPECT_EQ(cx2.TextoEm("peso"), "02,500 kg");
    ASSERT_EQ(cx2.Campo("pontos")->Itens().size(), 2u) << "só o ponto novo";
    EXPECT_EQ(cx2.Campo("pontos")->Itens()[1].Numero(), 2500);

    // After 25 h both boxes are forgotten. A list of changed boxes could not say that one is gone,
    // so the whole list is sent again, here empty.
    loja.Vigiar(agora + 25h);
    json = LerJson(*loja.Esperar(cursor, prazo(), {}));
    ASSERT_TRUE(json);
    EXPECT_EQ(json->LogicoEm("tudo"), true);
    EXPECT_EQ(json->Campo("caixas")->Itens().size(), 0u);

    EXPECT_EQ(loja.Esperar(cursor, std::chrono::steady_clock::now() + 10s, [] { return true; }),
              std::string())
        << "quem desiste volta na hora";
    loja.Parar();
    // After Parar the result has no value at all, unlike the empty string of a deadline or of a
    // reader that gives up.
    EXPECT_FALSE(loja.Esperar(cursor, prazo(), {}));
}
