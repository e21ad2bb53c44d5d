/*
 * Drives a scale through functions looked up by name in a dynamic library, while the base class
 * keeps the timer, state and weight. Inicializar must come first, since it creates the timer and
 * loads the library; AtivarLeitura then starts the library's reading before the base timer. Each
 * tick of the base asks ObterStatus and, for a stable or oscillating state, ObterPeso. Both go
 * through LerInformacaoDll.
 */
#include "scale/uBalancaPcScale.h"

#include "pcscale/PcScale.h"
#include "platform/Biblioteca.h"
#include "platform/Caminhos.h"
#include "platform/Codificacao.h"
#include "platform/Conversao.h"
#include "platform/Mensagens.h"

#include <cmath>
#include <cstring>

namespace zelq {

namespace {

void Aviso(const std::string& texto) {
    ExibirMensagem(texto, "Atenção!", TIconeMensagem::Erro);
}

// As sete funções e os bytes dos argumentos de cada uma: o "@N" do nome que um
// compilador dá a uma função stdcall exportada sem arquivo .def.
struct TFuncaoDaBiblioteca {
    const char* nome;
    int bytes;
};
constexpr TFuncaoDaBiblioteca FuncoesDaBiblioteca[] = {
    {"InicializaLeitura", 4}, {"FinalizaLeitura", 4},
    {"ObtemInformacao", 8},   {"ObtemParametrosBalanca", 16},
    {"ObtemNomeBalanca", 8},  {"ConfiguraBalanca", 8},
    {"ExibeMsgErro", 4},
};

} // namespace

TBalancaPcScale::TBalancaPcScale() = default;

// A base já desligou (DestruidorBalanca); aqui só sai a biblioteca.
TBalancaPcScale::~TBalancaPcScale() = default;

// Zero covers both an object not yet initialised and a library that failed to load, so Carregada
// needs a single test.
uintptr_t TBalancaPcScale::fDllHandle() const {
    return fDll ? reinterpret_cast<uintptr_t>(fDll->Handle()) : 0;
}

// Dereferences fDll, so callers pass Carregada first. The result can be null and is tested before
// each call.
template <class F> F TBalancaPcScale::Funcao(const char* nome) const {
    // Procurada a cada uso: nenhum endereço fica guardado.
    return reinterpret_cast<F>(fDll->Simbolo(nome));
}

// Opens a message box on every failed call. The timer does not repeat it, because AtivarLeitura
// refuses to start without the library.
bool TBalancaPcScale::Carregada() {
    if (fDllHandle() != 0)
        return true;
    Aviso("PcScale.dll (dll da balança) não carregada.");
    return false;
}

// A failed load is silent here; the warning comes from Carregada at the first use.
void TBalancaPcScale::Inicializar() {
    TBalancaBase::Inicializar();
    fDll = std::make_unique<TBibliotecaDinamica>(PastaDoPrograma() + ArquivoBiblioteca);
    if (fDllHandle() != 0)
        ConferirFuncoes();
}

void TBalancaPcScale::ConferirFuncoes() {
    // Sem isto, uma biblioteca incompleta só aparece como "Verifique configurações"
    // ao ativar, um Abrir CFG que não faz nada e um peso 0.
    std::string faltam;
    int quantas = 0;
    bool decorada = false;
    for (const auto& f : FuncoesDaBiblioteca) {
        if (fDll->Simbolo(f.nome))
            continue;
        // For ObtemInformacao, with 8 argument bytes, this tries "_ObtemInformacao@8". A decorated
        // match still counts as missing, because calls use the plain name; it only changes the
        // wording of the warning.
        const std::string decorado = "_" + std::string(f.nome) + "@" + IntToStr(f.bytes);
        const bool achada = fDll->Simbolo(decorado.c_str()) != nullptr;
        decorada = decorada || achada;
        faltam += std::string(quantas++ ? ", " : "") + f.nome +
                  (achada ? " (exportada só como " + decorado + ")" : "");
    }
    if (quantas == 0)
        return;
    Aviso("A " + std::string(ArquivoBiblioteca) + " de " + PastaDoPrograma() + " não exporta " +
          (quantas == 1 ? "a função " : "as funções ") + faltam +
          ": sem elas a leitura, a configuração ou o peso pela \"PcScale\" não funcionam. " +
          (decorada ? "Os nomes" : "Confira se os nomes") +
          " vêm decorados, como \"_InicializaLeitura@4\" (uma biblioteca stdcall compilada "
          "sem arquivo .def): o ZELQ chama cada função pelo nome simples. Peça ao fabricante "
          "a biblioteca com os nomes sem decoração.");
}

void TBalancaPcScale::ExibirErroDll() {
    if (!Carregada())
        return;
    if (auto exibe = Funcao<TExibeMsgErro>("ExibeMsgErro"))
        exibe(IdJanelaPrincipal());
}

// Returns 0 when the library or the function is absent, which ObterStatus turns into sbFalha and
// ObterPeso passes on as a zero weight.
double TBalancaPcScale::LerInformacaoDll(int32_t a, int32_t b) {
    if (!Carregada())
        return 0;
    auto obtem = Funcao<TObtemInformacao>("ObtemInformacao");
    return obtem ? obtem(a, b) : 0;
}

TStatusBalanca TBalancaPcScale::ObterStatus() {
    const double v = LerInformacaoDll(0, 0);
    // Tested before the conversion to text, which needs a finite number to yield an integer.
    if (!std::isfinite(v))
        return TStatusBalanca::sbFalha; // NaN ou infinito não é estado: falhou
    // Pelo texto, como a biblioteca original era lida: 2.0 vale 2, 2.5 não converte.
    switch (StrToInt(FloatToStr(v))) {
    case 0:
        return TStatusBalanca::sbFalha;
    case 1:
        return TStatusBalanca::sbOscilando;
    case 2:
        return TStatusBalanca::sbEstavel;
    case 3:
        return TStatusBalanca::sbSobrecarga;
    case 4:
        return TStatusBalanca::sbExtra1;
    default:
        return TStatusBalanca::sbNone;
    }
}

// The same export serves both readings: a second argument of 0 asks for the state, 1 for the
// weight.
double TBalancaPcScale::ObterPeso() {
    return LerInformacaoDll(0, 1);
}

void TBalancaPcScale::CarregarConfiguracoes() {
    if (!Carregada())
        return;
    auto parametros = Funcao<TObtemParametrosBalanca>("ObtemParametrosBalanca");
    auto nome = Funcao<TObtemNomeBalanca>("ObtemNomeBalanca");
    // Both functions are required before either is called, so port and speed are not updated
    // without the matching model name.
    if (!parametros || !nome)
        return;
    int32_t codigo = 0;
    if (!parametros(0, &codigo, &fPorta, &fBPS))
        return;
    // The extra zeroed byte and the bounded strnlen keep a name that fills all
    // PCSCALE_TAMANHO_NOME bytes from being read past its end.
    char buffer[PCSCALE_TAMANHO_NOME + 1] = {};
    nome(codigo, buffer);
    fModelo = TextoAnsiParaUtf8(std::string(buffer, strnlen(buffer, PCSCALE_TAMANHO_NOME)));
}

void TBalancaPcScale::AbrirConfiguracoes() {
    if (!Carregada())
        return;
    auto configura = Funcao<TConfiguraBalanca>("ConfiguraBalanca");
    if (!configura)
        return;
    // A nonzero result reloads port, speed and model, so the fields follow what was just
    // configured.
    if (configura(0, IdJanelaPrincipal()))
        CarregarConfiguracoes();
    else
        ExibirErroDll();
}

bool TBalancaPcScale::AtivarLeitura() {
    if (!Carregada())
        return false;
    auto inicializa = Funcao<TInicializaLeitura>("InicializaLeitura");
    if (!inicializa)
        return false;
    // The base enables its timer only after the library accepts the start; on refusal Ativo stays
    // as it was.
    if (inicializa(0)) {
        TBalancaBase::AtivarLeitura();
        return true;
    }
    ExibirErroDll();
    return false;
}

void TBalancaPcScale::DesativarLeitura() {
    if (!Carregada())
        return;
    auto finaliza = Funcao<TFinalizaLeitura>("FinalizaLeitura");
    if (!finaliza) {
        Aviso("Não foi possível obter função \"FinalizaLeitura\" da balança na PcScale.dll.");
        return;
    }
    // The base stops the timer and clears the weight only once the library reports success.
    // Desligar also arrives here, with the library still loaded, since fDll is released later by
    // the destructor.
    if (finaliza(0))
        TBalancaBase::DesativarLeitura();
    else
        ExibirErroDll();
}

} // namespace zelq
