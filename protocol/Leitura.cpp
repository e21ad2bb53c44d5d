/*
 * Turns the number a scale read leaves behind, a weight or a negative code, into a state, a text
 * and a filled TLeitura. EstadoDaLeitura alone classifies the number; the weight, the illegible
 * test and LeituraDe all go through it, so they cannot disagree about the same value. Names and
 * texts then come from one table searched by state.
 */
#include "protocol/Leitura.h"

#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"

#include <cmath>
#include <utility>

namespace zelq {

namespace {

// Cada estado pelo nome do JSON e pelo texto padrão, numa tabela só.
struct TNomesDoEstado {
    TStatusBalanca estado;
    const char* nome;
    const char* texto;
};

constexpr TNomesDoEstado Estados[] = {
    {TStatusBalanca::sbNone, "sbNone", "Satus da balança indefinido."},
    {TStatusBalanca::sbFalha, "sbFalha", "Falha ao tentar comunicar-se com a balança."},
    {TStatusBalanca::sbOscilando, "sbOscilando", "Peso Oscilando."},
    {TStatusBalanca::sbEstavel, "sbEstavel", "Peso Estável."},
    {TStatusBalanca::sbSobrecarga, "sbSobrecarga", "Sobrecarga de Peso ou Alivio de Plataforma."},
    {TStatusBalanca::sbExtra1, "sbExtra1", "Status da balança não previsto."},
};

// Null for a value with no row in the table; each caller supplies its own fallback.
const TNomesDoEstado* NomesDe(TStatusBalanca estado) {
    for (const TNomesDoEstado& e : Estados)
        if (e.estado == estado)
            return &e;
    return nullptr;
}

} // namespace

std::string TextoPadraoDoStatus(TStatusBalanca status, const std::string& atual) {
    const TNomesDoEstado* e = NomesDe(status);
    return e ? e->texto : atual;
}

const char* NomeDoEstado(TStatusBalanca estado) {
    const TNomesDoEstado* e = NomesDe(estado);
    return e ? e->nome : "sbNone";
}

// The codes are compared exactly, so a negative weight is not taken for one: -9 is sbFalha, but
// -9.5 falls through to sbExtra1.
TStatusBalanca EstadoDaLeitura(double ultimoPesoLido) {
    if (ultimoPesoLido >= 0)
        return TStatusBalanca::sbEstavel;
    if (ultimoPesoLido == PesoInstavel)
        return TStatusBalanca::sbOscilando;
    if (ultimoPesoLido == PesoFalha)
        return TStatusBalanca::sbFalha;
    if (ultimoPesoLido == PesoSobrecarga)
        return TStatusBalanca::sbSobrecarga;
    // NaN fails every comparison above; without this test it would come out as a negative weight.
    if (std::isnan(ultimoPesoLido))
        return TStatusBalanca::sbFalha;
    return TStatusBalanca::sbExtra1; // -2 ou um peso negativo lido como número
}

std::string TextoDoEstado(TStatusBalanca estado) {
    return estado == TStatusBalanca::sbExtra1 ? "Peso negativo." : TextoPadraoDoStatus(estado, "");
}

double PesoDaLeitura(double ultimoPesoLido) {
    return EstadoDaLeitura(ultimoPesoLido) == TStatusBalanca::sbEstavel ? ultimoPesoLido : 0;
}

// Both halves are needed: odd bytes do not count once the decoder got a weight or another code
// from them.
bool LeituraIlegivel(double lido, std::string_view resposta) {
    return EstadoDaLeitura(lido) == TStatusBalanca::sbFalha && RespostaIlegivel(resposta);
}

bool TLeitura::Ilegivel() const {
    return LeituraIlegivel(lido, resposta);
}

// Number, times, port and failure keep their defaults here; TLacoDeLeitura::Publicar sets them
// afterwards.
TLeitura LeituraDe(double lido, std::string resposta, std::string modelo, std::string dispositivo) {
    TLeitura l;
    l.lido = lido;
    l.estado = EstadoDaLeitura(lido);
    l.peso = PesoDaLeitura(lido);
    l.resposta = std::move(resposta);
    l.status = TextoDoEstado(l.estado);
    l.modelo = std::move(modelo);
    l.dispositivo = std::move(dispositivo);
    return l;
}

std::string DescricaoDaBalanca(const TZelqBAL& bal) {
    const TZelqDevice& dev = *bal.Device();
    std::string texto = bal.ModeloStr() + " em " + dev.Porta();
    std::string dispositivo = dev.Serial().Dispositivo();
    // With no port name there is nothing to resolve, and the parentheses are left out.
    if (dispositivo.empty() && !dev.Porta().empty())
        dispositivo = CaminhoReal(CaminhoDaPorta(dev.Porta()));
    if (!dispositivo.empty())
        texto += " (" + dispositivo + ")";
    return texto + ", " + dev.TextoDaLinha();
}

} // namespace zelq
