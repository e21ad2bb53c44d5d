// zelq-ler: lê a balança pelo terminal com o mesmo motor e a mesma
// configuração da interface "Serial". As opções valem só para esta execução.
//
// Saída: 0 quando todas as leituras foram feitas (qualquer que seja o código),
// 1 quando um erro foi lançado (a mensagem vai para a saída de erro), 2 em erro
// de uso (com o texto de uso).
#include "platform/ArquivoTexto.h"
#include "platform/Caminhos.h"
#include "platform/CapturaDeTrafego.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Json.h"
#include "platform/ListaDePortas.h"
#include "platform/Mensagens.h"
#include "platform/PortaSerial.h"
#include "platform/RecusaDePorta.h"
#include "platform/Terminal.h"
#include "platform/Texto.h"
#include "protocol/LacoDeLeitura.h"
#include "protocol/Leitura.h"
#include "protocol/LeituraJson.h"
#include "protocol/Sonda.h"
#include "settings/OpcoesDaBalanca.h"
#include "settings/uCfgBalanca.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace zelq;

namespace {

const char* const Uso =
    "Uso: zelq-ler [opções]\n"
    "Lê a balança com a configuração de ZELQ.INI (como a interface \"Serial\").\n"
    "As opções mudam só esta execução; o arquivo não é alterado por elas.\n"
    "\n";
// Kept apart from Uso so that UsoDasOpcoesDaBalanca can be printed between the two.
const char* const UsoDaLeitura =
    "  --leituras N       quantas leituras (padrão 1)\n"
    "  --monitorar MS     em vez de pedir, ouve a balança por MS ms e mostra cada leitura\n"
    "  --json             um objeto JSON por leitura, um por linha\n"
    "  --portas           lista as portas seriais desta máquina e o valor de PORTA de cada\n"
    "  --detectar         procura a balança (na --porta dada ou em todas): modelo e linha\n"
    "  --gravar           com --detectar, grava a primeira balança achada no ZELQ.INI\n"
    "  --trafego ARQUIVO  grava cada byte e evento da porta (\"zelq-trafego 1\"); - é a\n"
    "                     saída de erro\n"
    "  -h, --help         esta ajuda\n";

struct TOpcoes {
    TOpcoesDaBalanca balanca;
    int leituras = 1;
    // Milliseconds to listen; when set, Executar does not use leituras.
    std::optional<int> monitorar;
    bool json = false;
    bool ajuda = false;
    bool portas = false;
    bool detectar = false;
    bool gravar = false;
    std::optional<std::string> trafego;
};

// Parses the whole line before anything is acted on, so a bad option is reported even beside
// --help. A repeated option of this program overwrites the earlier value.
TOpcoes LerOpcoes(const std::vector<std::string>& args) {
    TOpcoes o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            o.ajuda = true;
            continue;
        }
        if (a == "--json") {
            o.json = true;
            continue;
        }
        // The conditional yields the field itself, so the single assignment sets whichever flag
        // was named.
        if (a == "--portas" || a == "--detectar" || a == "--gravar") {
            (a == "--portas" ? o.portas : a == "--detectar" ? o.detectar : o.gravar) = true;
            continue;
        }
        if (LerOpcaoDaBalanca(args, i, o.balanca))
            continue;
        if (a == "--trafego") {
            o.trafego = ValorDaOpcao(args, i);
            // Refused here so that an empty name ends as a usage error (2) and not as a failure to
            // open the file (1).
            if (o.trafego->empty())
                throw TErroDeUso{"valor inválido para --trafego: \"\""};
            continue;
        }
        // Past this check just the two integer options remain. The right side of the assignment is
        // evaluated first, so a rejected number throws before emplace gives monitorar a value.
        if (a != "--leituras" && a != "--monitorar")
            throw TErroDeUso{"opção desconhecida: " + a};
        (a == "--leituras" ? o.leituras : o.monitorar.emplace()) =
            InteiroDaOpcao(a, ValorDaOpcao(args, i), 1);
    }
    // Tested after the loop so that --gravar may come before --detectar on the line.
    if (o.gravar && !o.detectar)
        throw TErroDeUso{"--gravar só vale com --detectar"};
    return o;
}

void Relatar(const TOpcoes& o, const TLeitura& l) {
    std::string linha;
    if (o.json) {
        linha = LeituraEmJson(l).Texto();
    } else {
        // A negative lido is a code and not a weight, so -9 is shown without "kg".
        linha = "Leitura " + IntToStr(static_cast<int64_t>(l.numero)) + ": " + FloatToStr(l.lido) +
                (l.lido >= 0 ? " kg" : "") + " — " + l.status + " (" + l.modelo +
                "; resposta: " + (l.resposta.empty() ? "nenhuma" : BytesEmHex(l.resposta, " ")) +
                ")";
        if (l.Ilegivel())
            linha += std::string(" — ") + AvisoDeRespostaIlegivel;
    }
    Escrever(stdout, linha + "\n");
    // When stdout is a pipe or a file it is normally buffered in blocks; flushing delivers each
    // reading as it happens.
    std::fflush(stdout);
}

// Uma linha (ou um objeto JSON) por porta; a lista vazia também é sucesso, dito
// na saída de erro para não confundir com um programa que não fez nada.
int ListarAsPortas(const TOpcoes& o) {
    const std::vector<TPortaListada> portas = ListarPortas();
    if (portas.empty())
        Escrever(stderr,
                 "Nenhuma porta serial encontrada." + AvisoDoBrltty(FatosDoBrltty()) + "\n");
    for (const TPortaListada& p : portas) {
        std::string linha;
        if (o.json) {
            // All seven fields are handed over even when empty, whereas the text form below leaves
            // out the blank ones.
            linha = TObjetoJson()
                        .Texto("porta", p.porta)
                        .Texto("dispositivo", p.dispositivo)
                        .Texto("descricao", p.descricao)
                        .Texto("fabricante", p.fabricante)
                        .Texto("serie", p.serie)
                        .Texto("vid", p.vid)
                        .Texto("pid", p.pid)
                        .Texto();
        } else {
            linha = p.porta + " — " + p.dispositivo;
            // A missing serial number or vid turns into an empty string, so the loop skips it and
            // no lone label or colon is printed.
            for (const std::string& extra :
                 {p.descricao, p.fabricante, p.serie.empty() ? "" : "série " + p.serie,
                  p.vid.empty() ? "" : p.vid + ":" + p.pid})
                if (!extra.empty())
                    linha += " — " + extra;
        }
        Escrever(stdout, linha + "\n");
    }
    return 0;
}

// A captura pedida por --trafego, ou nenhuma; vive mais que as portas que a usam.
struct TCapturaDoLer {
    std::unique_ptr<TArquivoTexto> arquivo;
    // Built on *arquivo and declared after it, so it is destroyed first; keep this order.
    std::unique_ptr<TGravadorDeTrafego> gravador;

    // "-" é a saída de erro.
    void Comecar(const TOpcoes& o, const TFatosDaCaptura& fatos) {
        // Without --trafego both pointers stay null, and Ouvinte then returns null, meaning no
        // capture.
        if (!o.trafego)
            return;
        try {
            arquivo.reset(*o.trafego == "-" ? new TArquivoTexto(TArquivoTexto::SaidaDeErro())
                                            : new TArquivoTexto(*o.trafego, false));
        } catch (const EInOutError& e) {
            // Rethrown with the file name and the system's text, which main prints before leaving
            // with 1.
            throw EZelqErro("não foi possível criar " + *o.trafego + ": " +
                            TextoDoSistema(e.ErrorCode()));
        }
        gravador = std::make_unique<TGravadorDeTrafego>(*arquivo, fatos);
    }
    // The pointer is owned by this object, so whoever receives it must stop using it before the
    // object is destroyed.
    IOuvinteDeTrafego* Ouvinte() const { return gravador.get(); }
};

std::string AchadaEmTexto(const TOpcoes& o, const TBalancaAchada& a) {
    const TModeloDetectado& d = a.deteccao;
    if (o.json)
        return TObjetoJson()
            .Texto("porta", a.porta.porta)
            .Texto("modelo", NomeDoModelo(d.modelo))
            .Inteiro("bps", a.linha.bps)
            .Inteiro("bits", a.linha.bits)
            .Texto("paridade", NomeDaParidade(a.linha.paridade))
            .Numero("stop", StopComoNumero(a.linha.stop))
            .Numero("peso", d.peso)
            .Texto("resposta", BytesEmHex(a.resposta, ""))
            .Texto();
    std::string texto = a.porta.porta + " (" + a.porta.dispositivo +
                        "): " + NomeDoModelo(d.modelo) + ", " + a.linha.Texto() + " — " +
                        FloatToStr(d.peso) + (d.peso >= 0 ? " kg" : "");
    // The other models that read the same frame are listed in the text form only; the JSON form
    // has already returned.
    for (TZelqBALModelo igual : d.lemIgual)
        texto += std::string(" (a ") + NomeDoModelo(igual) + " lê este quadro igual)";
    return texto;
}

// Loads the settings before changing them, so that saving replaces the model, port and line and
// carries the rest over as loaded.
void GravarAchada(const TBalancaAchada& a) {
    TCfgBalanca cfg;
    cfg.Carregar();
    cfg.modelo = NomeNoArquivo(a.deteccao.modelo);
    cfg.porta = a.porta.porta;
    cfg.linha = a.linha;
    cfg.Gravar();
}

int Detectar(const TOpcoes& o) {
    // Attempts are announced only when stderr is a terminal; redirected, it still receives the
    // failures from aoFalhar.
    const bool progresso = SaidaDeErroETerminal();
    bool gravou = false;
    TCapturaDoLer captura;
    captura.Comecar(o, {o.balanca.porta.value_or("todas"), "", "detecção", "várias",
                        std::chrono::system_clock::now()});
    TRetornosDaSonda retornos;
    retornos.aoFalhar = [](const TPortaCandidata& p, const std::string& erro) {
        Escrever(stderr, p.porta + ": " + erro + "\n");
    };
    if (progresso)
        retornos.aoTentar = [](const TPortaCandidata& p, const TParametrosDeLinha& l) {
            Escrever(stderr, p.porta + ": " + l.Texto() + "...\n");
        };
    // Cada achada sai na hora; só a primeira vai para o ZELQ.INI.
    retornos.aoAchar = [&](const TBalancaAchada& a) {
        Escrever(stdout, AchadaEmTexto(o, a) + "\n");
        std::fflush(stdout);
        if (o.gravar && !gravou) {
            GravarAchada(a);
            gravou = true;
        }
    };
    // The callbacks have already printed everything, so the returned list serves just to choose
    // the exit code: 0 with at least one scale found, 1 with none.
    const auto achadas =
        ProcurarBalancas(PortasParaProcurar(o.balanca.porta), captura.Ouvinte(), retornos);
    return achadas.empty() ? 1 : 0;
}

// Sem janela: o relatório padrão de erros vai para a saída de erro, e o
// primeiro erro decide a saída 1.
class TErrosNoTerminal : public IExibidorMensagens {
public:
    // InstalarExibidor returns the display it replaces, which the destructor puts back. Objects of
    // this class must therefore be destroyed in the reverse order of their creation.
    TErrosNoTerminal() : fAnterior(InstalarExibidor(this)) {}
    ~TErrosNoTerminal() override { InstalarExibidor(fAnterior); }
    void Exibir(const TMensagem& msg) override {
        Escrever(stderr, msg.Texto + "\n");
        if (msg.Icone == TIconeMensagem::Erro)
            Falhou = true;
    }
    // Once set it stays set: a later message that is not an error does not clear it.
    bool Falhou = false;

private:
    IExibidorMensagens* fAnterior;
};

int Executar(const TOpcoes& o) {
    // Declared first and so destroyed last: the display is still installed while the loop and the
    // capture are torn down.
    TErrosNoTerminal erros;
    TCapturaDoLer captura; // antes do laço: a porta fecha antes de ela acabar
    std::vector<std::string> avisos;
    const TConfiguracaoDaBalanca cfg = ConfiguracaoDasOpcoes(o.balanca, avisos);
    for (const std::string& aviso : avisos)
        Escrever(stderr, "zelq-ler: " + aviso + "\n");
    // Cada leitura sai na thread do laço; um erro lançado na leitura acaba o
    // programa com 1, como antes de haver laço.
    std::mutex trava;
    std::condition_variable acabou;
    // Written by the callback under trava; a text here ends the monitoring wait and is thrown at
    // the end.
    std::string erro;
    TLacoDeLeitura laco([&](const TLeitura& l) {
        if (l.erro) {
            // Storing the text under the lock keeps the wake-up from being lost: the waiter either
            // finds it when testing its condition or is already asleep when notified.
            std::lock_guard t(trava);
            erro = l.falha;
            acabou.notify_all();
            return;
        }
        Relatar(o, l);
        // A porta perdida (ou que não reabriu) explica o -9; a leitura seguinte
        // tenta de novo.
        if (!l.falha.empty())
            Escrever(stderr, "zelq-ler: " + l.falha + "\n");
    });
    // Deadline, configuration, listener and interval are all set before Ativar, so they hold from
    // the first reading. The capture starts after Configurar because its facts are asked of the
    // loop itself.
    laco.DefinirPrazo(o.balanca.timeout);
    laco.Configurar(cfg);
    captura.Comecar(o, laco.FatosDaCaptura());
    laco.DefinirOuvinte(captura.Ouvinte());
    TModoDeLeitura modo;
    if (o.monitorar) {
        modo.ouvir = true;
    } else {
        // Uma leitura atrás da outra, sem pausa entre elas.
        laco.DefinirIntervalo(std::chrono::milliseconds(0));
        modo.leituras = static_cast<uint64_t>(o.leituras);
    }
    laco.Ativar(modo);
    {
        std::unique_lock t(trava);
        const auto fim = [&] { return !erro.empty(); };
        if (o.monitorar) {
            // wait_for releases trava while it sleeps. With --monitorar 5000 it returns after 5 s,
            // or sooner if erro gets a text.
            acabou.wait_for(t, std::chrono::milliseconds(*o.monitorar), fim);
        } else {
            // The callback needs trava to store an error; holding it during EsperarLeitura would
            // leave the reading thread and this one waiting for each other.
            t.unlock();
            // visto takes the number of the reading instead of counting passes, so with --leituras
            // 3 a jump from 1 to 3 also ends the loop. The printing is done by the callback, not
            // here.
            for (uint64_t visto = 0; visto < static_cast<uint64_t>(o.leituras);) {
                const auto l = laco.EsperarLeitura(visto, std::chrono::hours(1));
                // No reading within the hour, or one that raised an error, ends the wait early;
                // the error text is thrown further down.
                if (!l || l->erro)
                    break;
                visto = l->numero;
            }
            t.lock();
        }
    }
    // The block above has released trava, which the callback may still need while the loop stops.
    // The listener is detached only after that, and before captura goes away.
    laco.Desativar();
    laco.DefinirOuvinte(nullptr);
    // Thrown so that main reports it on stderr and returns 1, the same path as a failure during
    // setup.
    if (!erro.empty())
        throw EZelqErro(erro);
    // Covers errors that were shown through the display without being thrown.
    return erros.Falhou ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    PrepararTerminal();
    LiberarPortasNosSinais();
    // Shared by two places: the parsing of the line and, later, options that turn out not to fit
    // the settings.
    const auto erroDeUso = [](const TErroDeUso& e) {
        Escrever(stderr,
                 ("zelq-ler: " + e.mensagem + "\n\n" + Uso + UsoDasOpcoesDaBalanca + UsoDaLeitura));
        return 2;
    };
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(ArgumentosDoPrograma(argc, argv));
    } catch (const TErroDeUso& e) {
        return erroDeUso(e);
    }
    // Help wins over the other actions and goes to stdout with exit 0, whereas the same text after
    // a usage error goes to stderr with 2.
    if (opcoes.ajuda) {
        Escrever(stdout, std::string(Uso) + UsoDasOpcoesDaBalanca + UsoDaLeitura);
        return 0;
    }
    // Has to come before Detectar or Executar, which work with the settings file chosen here.
    if (opcoes.balanca.ini)
        DefinirArquivoDeConfiguracao(*opcoes.balanca.ini);
    try {
        // When several actions are given, --portas comes before --detectar, and a plain reading is
        // what remains.
        if (opcoes.portas)
            return ListarAsPortas(opcoes);
        if (opcoes.detectar)
            return Detectar(opcoes);
        return Executar(opcoes);
    } catch (const TErroDeUso& e) {
        // Uma combinação das opções com o ZELQ.INI que a linha não tem.
        return erroDeUso(e);
    } catch (const std::exception& e) {
        Escrever(stderr, std::string(e.what()) + "\n");
        return 1;
    }
}
