#include "protocol/Leitura.h"

#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"

#include <cmath>
#include <utility>

namespace zelq {

std::string TextoPadraoDoStatus(TStatusBalanca status, const std::string& atual) {
    switch (status) {
    case TStatusBalanca::sbNone:
        return "Satus da balança indefinido.";
    case TStatusBalanca::sbFalha:
        return "Falha ao tentar comunicar-se com a balança.";
    case TStatusBalanca::sbOscilando:
        return "Peso Oscilando.";
    case TStatusBalanca::sbEstavel:
        return "Peso Estável.";
    case TStatusBalanca::sbSobrecarga:
        return "Sobrecarga de Peso ou Alivio de Plataforma.";
    case TStatusBalanca::sbExtra1:
        return "Status da balança não previsto.";
    }
    return atual;
}

const char* NomeDoEstado(TStatusBalanca estado) {
    switch (estado) {
    case TStatusBalanca::sbNone:
        return "sbNone";
    case TStatusBalanca::sbFalha:
        return "sbFalha";
    case TStatusBalanca::sbOscilando:
        return "sbOscilando";
    case TStatusBalanca::sbEstavel:
        return "sbEstavel";
    case TStatusBalanca::sbSobrecarga:
        return "sbSobrecarga";
    case TStatusBalanca::sbExtra1:
        return "sbExtra1";
    }
    return "sbNone";
}

TStatusBalanca EstadoDaLeitura(double ultimoPesoLido) {
    if (ultimoPesoLido >= 0)
        return TStatusBalanca::sbEstavel;
    if (ultimoPesoLido == PesoInstavel)
        return TStatusBalanca::sbOscilando;
    if (ultimoPesoLido == PesoFalha)
        return TStatusBalanca::sbFalha;
    if (ultimoPesoLido == PesoSobrecarga)
        return TStatusBalanca::sbSobrecarga;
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

bool TLeitura::Ilegivel() const {
    return estado == TStatusBalanca::sbFalha && RespostaIlegivel(resposta);
}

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

TLeitura LeituraDe(const TZelqBAL& bal) {
    return LeituraDe(bal.UltimoPesoLido(), bal.UltimaResposta(), bal.ModeloStr(),
                     bal.Device()->Serial.Dispositivo());
}

std::string DescricaoDaBalanca(const TZelqBAL& bal) {
    const TZelqDevice& dev = *bal.Device();
    std::string texto = bal.ModeloStr() + " em " + dev.Porta();
    std::string dispositivo = dev.Serial.Dispositivo();
    if (dispositivo.empty() && !dev.Porta().empty())
        dispositivo = CaminhoReal(CaminhoDaPorta(dev.Porta()));
    if (!dispositivo.empty())
        texto += " (" + dispositivo + ")";
    return texto + ", " + dev.TextoDaLinha();
}

} // namespace zelq
