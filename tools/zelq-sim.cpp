// zelq-sim: uma balança de qualquer dos cinco modelos num pseudo-terminal (ou
// num dispositivo dado), para testar sem hardware. Os quadros saem da descrição
// de cada protocolo, sem usar os decodificadores do ZELQ: um não esconde o erro
// do outro. Roda até ser interrompido; cada pedido e resposta vai para stderr.
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/LadoDaBalanca.h"
#include "platform/ParametrosDeLinha.h"
#include "platform/Terminal.h"
#include "platform/Texto.h"
#include "protocol/Modelos.h"
#include "tools/sim/QuadrosDaBalanca.h"
#include "tools/sim/Roteiro.h"
#include "tools/sim/SaidaDaLinha.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zelq;
using namespace zelq::sim;
namespace fs = std::filesystem;

namespace {

// The defaults quoted in this text are typed by hand, not taken from TOpcoes, so a changed default
// has to be edited in both places. The text goes to stdout for a help request and to stderr after
// a usage error.
const char* const Uso =
    "Uso: zelq-sim [opções]\n"
    "Faz o papel de uma balança num pseudo-terminal e mostra, na primeira linha,\n"
    "o valor de PORTA para o ZELQ.INI.\n"
    "\n"
    "  --modelo NOME      Filizola, Toledo (padrão), Toledo2180, Urano ou LucasTec\n"
    "  --peso KG          peso no prato (padrão 1.25)\n"
    "  --estado ESTADO    estavel (padrão), instavel, negativo, sobrecarga ou mudo\n"
    "  --continuo MS      também manda o quadro sozinho a cada MS ms\n"
    "  --roteiro ARQUIVO  responde com as linhas do arquivo, uma por pedido, em ciclo\n"
    "                     (\\xHH, \\r, \\n, \\t e \\\\ valem; linha vazia: não responde;\n"
    "                     um arquivo comum de até 1 MiB)\n"
    "  --reproduzir ARQ   faz o lado da balança de uma captura \"zelq-trafego 1\": a cada\n"
    "                     pedido, as respostas gravadas até o próximo, no tempo gravado\n"
    "  --porta DISP       usa o terminal DISP (uma porta serial) em vez de um pseudo-terminal\n"
    "  --com N            cria o link <config>/zelq/comN para que \"COMn\" chegue aqui\n"
    "  --bps N            velocidade da balança (padrão 9600)\n"
    "  --bits N           bits de dados (padrão 8)\n"
    "  --paridade NOME    Nenhum (padrão), Odd, Even, Mark ou Space\n"
    "  --stop N           stop bits: 1 (padrão), 1,5 ou 2\n"
    "                     num pty, se a linha de quem lê for outra (velocidade ou stop\n"
    "                     bits), a resposta sai embaralhada, como numa linha errada\n"
    "  --atraso MS        a balança começa a responder MS ms depois do pedido (padrão 0)\n"
    "  --instantaneo      num pty, a resposta sai toda de uma vez; sem isto ela sai byte a\n"
    "                     byte no tempo da linha (10 ou 11 bits por byte na --bps)\n"
    "  -h, --help         esta ajuda\n";

// Written by the signal handler and read by the loop in Rodar; volatile sig_atomic_t is a type a
// handler may portably assign to.
volatile std::sig_atomic_t gParar = 0;

// Not derived from std::exception, so main tells a bad command line (help text, exit code 2) from
// a failure while running (message only, exit code 1).
struct TErroDeUso {
    std::string mensagem;
};

// Holds the values in force when an option is not given. Zero in continuo or com, and an empty
// roteiro, reproduzir or porta, mean that the feature was not asked for.
struct TOpcoes {
    std::string modelo = "TOLEDO";
    double peso = 1.25;
    TEstado estado = TEstado::Estavel;
    int continuo = 0;
    std::string roteiro, reproduzir, porta;
    int com = 0;
    TParametrosDeLinha linha;
    int atraso = 0; // ms
    bool instantaneo = false;
};

// Scans from left to right, so a repeated option keeps its last value. An option that takes a
// value consumes the next argument whatever it looks like: in "--porta --com", "--com" becomes the
// device name. A help request does not stop the scan, so a later mistake still throws.
TOpcoes LerOpcoes(const std::vector<std::string>& args, bool& ajuda) {
    TOpcoes o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            ajuda = true;
            continue;
        }
        if (a == "--instantaneo") {
            o.instantaneo = true;
            continue;
        }
        // Keep this list in step with the chain of branches below. A name only in the list would
        // have its value swallowed without effect, and a branch whose name is not listed could
        // never be reached.
        static const std::vector<std::string> ComValor = {
            "--modelo", "--peso", "--estado", "--continuo", "--roteiro", "--reproduzir", "--porta",
            "--com",    "--bps",  "--bits",   "--paridade", "--stop",    "--atraso"};
        if (std::find(ComValor.begin(), ComValor.end(), a) == ComValor.end())
            throw TErroDeUso{"opção desconhecida: " + a};
        if (i + 1 >= args.size())
            throw TErroDeUso{"falta o valor de " + a};
        const std::string& v = args[++i];
        int32_t n = 0;
        if (a == "--modelo") {
            const auto modelo = ModeloPeloNome(v);
            if (!modelo)
                throw TErroDeUso{"modelo desconhecido: " + v + " (use " + ListaDeModelos() + ")"};
            // Stores the name given by NomeNoArquivo, not what the user typed, because the checks
            // after the loop compare it with exact upper-case names.
            o.modelo = NomeNoArquivo(*modelo);
        } else if (a == "--peso") {
            // The comma is tried as separator only after the point has failed, so both 1.25 and
            // 1,25 can be typed.
            if (!TryStrToFloat(v, o.peso, '.') && !TryStrToFloat(v, o.peso, ','))
                throw TErroDeUso{"peso inválido: " + v};
        } else if (a == "--estado") {
            const std::string e = LowerCase(v);
            if (e == "estavel")
                o.estado = TEstado::Estavel;
            else if (e == "instavel")
                o.estado = TEstado::Instavel;
            else if (e == "negativo")
                o.estado = TEstado::Negativo;
            else if (e == "sobrecarga")
                o.estado = TEstado::Sobrecarga;
            else if (e == "mudo")
                o.estado = TEstado::Mudo;
            else
                throw TErroDeUso{"estado desconhecido: " + v};
        } else if (a == "--continuo") {
            if (!TryStrToInt(v, n) || n <= 0)
                throw TErroDeUso{"intervalo inválido: " + v};
            o.continuo = n;
        } else if (a == "--atraso") {
            if (!TryStrToInt(v, n) || n < 0 || n > 60000)
                throw TErroDeUso{"atraso inválido: " + v};
            o.atraso = n;
        } else if (a == "--com") {
            if (!TryStrToInt(v, n) || n <= 0)
                throw TErroDeUso{"número de porta inválido: " + v};
            o.com = n;
        } else if (a == "--bps") {
            if (!TryStrToInt(v, n) || n < 50 || n > 4000000)
                throw TErroDeUso{"velocidade inválida: " + v};
            o.linha.bps = n;
        } else if (a == "--bits") {
            if (!TryStrToInt(v, n) || n < 5 || n > 8)
                throw TErroDeUso{"bits de dados inválidos: " + v};
            o.linha.bits = n;
        } else if (a == "--paridade") {
            const auto p = ParidadeDoNome(v);
            if (!p || Trim(v).empty())
                throw TErroDeUso{"paridade desconhecida: " + v};
            o.linha.paridade = *p;
        } else if (a == "--stop") {
            const auto s = StopDoTexto(v);
            if (!s)
                throw TErroDeUso{"stop bits inválidos: " + v};
            o.linha.stop = *s;
        } else if (a == "--roteiro") {
            o.roteiro = v;
        } else if (a == "--reproduzir") {
            o.reproduzir = v;
        } else if (a == "--porta") {
            o.porta = v;
        }
    }
    // Model and state are checked together only once every argument has been read, so "--estado
    // sobrecarga --modelo Urano" is refused in either order.
    const bool semSobrecarga =
        o.modelo == "URANO" || o.modelo == "TOLEDO2180" || o.modelo == "LUCASTEC";
    if (o.estado == TEstado::Sobrecarga && semSobrecarga)
        throw TErroDeUso{"o protocolo " + o.modelo + " não tem sobrecarga"};
    if (o.estado == TEstado::Negativo && o.modelo == "TOLEDO2180")
        throw TErroDeUso{"o protocolo TOLEDO2180 não tem peso negativo"};
    if (!o.roteiro.empty() && !o.reproduzir.empty())
        throw TErroDeUso{"--roteiro e --reproduzir não valem juntos"};
    return o;
}

// An empty answer is logged too, as the label and colon with no trailing space, so the log shows a
// request that got silence.
void Registrar(const char* rotulo, const std::string& bytes) {
    const std::string linha =
        std::string(rotulo) + ":" + (bytes.empty() ? "" : " ") + BytesEmHex(bytes, " ") + "\n";
    Escrever(stderr, linha);
}

// Link comN enquanto o simulador roda; só remove o que ele mesmo criou.
class TLinkCom {
public:
    // Every throw happens before fCriado is set, and the destructor does not run for a half-built
    // object, so a refused link is left as it was found. With n at zero nothing is created and
    // nothing will be removed.
    TLinkCom(int n, const std::string& alvo) {
        if (n <= 0)
            return;
        fs::create_directories(PastaDeConfiguracao());
        const fs::path link = PastaDeConfiguracao() + "/com" + IntToStr(n);
        std::error_code ec;
        // is_symlink looks at the link itself while exists follows it, which is how a dangling
        // link is recognised. If com3 points to a live /dev/pts/7 and the target is /dev/pts/9,
        // construction fails; if /dev/pts/7 is gone, or is the target itself, the link is rebuilt.
        if (fs::is_symlink(link, ec)) {
            const std::string antigo = fs::read_symlink(link, ec).string();
            const bool quebrado = !fs::exists(link, ec);
            if (antigo != alvo && !quebrado)
                throw std::runtime_error("o link " + link.string() + " já aponta para " + antigo);
            // Deixado por um simulador que morreu: o alvo sumiu, ou é este pty, que o
            // kernel deu de novo. Refeito, e não mantido: quem lê reabre só um link
            // apontado de novo.
            Escrever(stderr,
                     "zelq-sim: o link " + link.string() + " apontava para " + antigo +
                         (quebrado ? ", que não existe mais" : ", deixado por outra execução") +
                         "; refeito para " + alvo + "\n");
            // create_symlink fails when the name is already taken, so the old link has to go
            // first.
            fs::remove(link);
        } else if (fs::exists(link, ec)) {
            throw std::runtime_error(link.string() + " já existe e não é um link");
        }
        fs::create_symlink(alvo, link);
        fCriado = link;
    }
    // Uses the error_code form of remove because an exception leaving a destructor would end the
    // program.
    ~TLinkCom() {
        std::error_code ec;
        if (!fCriado.empty())
            fs::remove(fCriado, ec);
    }

private:
    fs::path fCriado;
};

// Declaration order matters here: locals are destroyed in reverse, so the comN link disappears
// before the line it points to is closed, and saida, whose callback uses lado, goes before both.
int Rodar(const TOpcoes& o) {
    const std::vector<std::string> roteiro = LerRoteiro(o.roteiro);
    const std::vector<TRespostaGravada> reproducao = LerReproducao(o.reproduzir);
    const auto lado = AbrirLadoDaBalanca(o.porta, o.linha, &gParar);
    const std::string& dispositivo = lado->Dispositivo();
    TLinkCom link(o.com, dispositivo);
    // rfind with position 0 is a prefix test, and substr(5) drops "/dev/": /dev/pts/5 is announced
    // as \\.\pts/5. Any other path is printed unchanged.
    const std::string porta =
        dispositivo.rfind("/dev/", 0) == 0 ? "\\\\.\\" + dispositivo.substr(5) : dispositivo;
    Escrever(stdout, "PORTA=" + porta + "\n");
    // When stdout is a pipe the line could stay in the buffer, and a program waiting for PORTA
    // would wait for as long as the simulator runs.
    std::fflush(stdout);

    auto proximo = TRelogio::now() + std::chrono::milliseconds(o.continuo);
    // Num pty a linha não tem tempo: o simulador dá o da velocidade da balança.
    const bool noTempoDaLinha = lado->Simulada() && !o.instantaneo;
    TSaidaDaLinha saida([&](const std::string& bytes) { lado->Escrever(bytes); },
                        noTempoDaLinha ? o.linha.TempoDeByte() : std::chrono::nanoseconds(0));
    // Numa linha errada (só se vê num pty) a balança manda bytes sem sentido.
    const auto comoSai = [&](std::string bytes) {
        // Compared again for each piece of output, so a reader that changes its line settings
        // midway affects the next answer.
        return lado->LinhaConfere(o.linha) ? bytes : Embaralhado(bytes);
    };
    // Counts ENQs, including those answered with nothing, and selects the scripted or recorded
    // answer. Continuous frames receive the number but do not advance it.
    int pedidos = 0;
    while (!gParar) {
        // Waits at most 200 ms, so gParar is looked at regularly even on a quiet line; a due
        // continuous frame or pending output shortens the wait.
        auto acordar = TRelogio::now() + std::chrono::milliseconds(200);
        if (o.continuo > 0)
            acordar = std::min(acordar, proximo);
        if (const auto t = saida.Proximo())
            acordar = std::min(acordar, *t);
        const std::string chegou = lado->Receber(acordar);
        // One timestamp serves the whole batch, and each byte is offset by its position. At 9600
        // bps with 10 bits a byte takes about 1.04 ms, so an ENQ in second place with --atraso 50
        // is answered about 52.08 ms after this instant.
        const auto quando = TRelogio::now();
        for (size_t i = 0; i < chegou.size(); ++i) {
            Registrar("pedido", std::string(1, chegou[i]));
            // Other bytes are logged but get no answer and do not advance the count.
            if (chegou[i] != '\x05')
                continue;
            // O ENQ acaba de passar pela linha só um tempo de byte depois de
            // escrito; a balança responde depois do atraso dela.
            const auto responde = quando + saida.TempoDeByte() * static_cast<int64_t>(i + 1) +
                                  std::chrono::milliseconds(o.atraso);
            // The emptiness test also protects the modulo below from a zero divisor.
            if (!reproducao.empty()) {
                // A próxima resposta gravada, com o espaçamento que ela teve.
                for (const TPedacoGravado& g :
                     reproducao[static_cast<size_t>(pedidos) % reproducao.size()]) {
                    const std::string pedaco = comoSai(g.bytes);
                    Registrar("resposta", pedaco);
                    // Each delay counts from the same start of the answer, not from the previous
                    // piece: delays of 0 and 30 put the second piece 30 ms after responde.
                    saida.Agendar(responde + std::chrono::milliseconds(g.atrasoMs), pedaco, false);
                }
                ++pedidos;
                continue;
            }
            // The script repeats through the modulo: with three lines, the fourth request has
            // pedidos at 3 and gets the first line again.
            const std::string resposta =
                comoSai(roteiro.empty() ? Quadro(o.modelo, o.peso, o.estado, pedidos)
                                        : roteiro[static_cast<size_t>(pedidos) % roteiro.size()]);
            ++pedidos;
            // Logged when queued, so the stderr line can appear before the bytes leave.
            Registrar("resposta", resposta);
            saida.Agendar(responde, resposta);
        }
        if (o.continuo > 0 && TRelogio::now() >= proximo) {
            const std::string quadro = comoSai(Quadro(o.modelo, o.peso, o.estado, pedidos));
            Registrar("continuo", quadro);
            // Scheduled for the planned instant rather than the current one, so late wake-ups do
            // not add up: a frame due at 100 ms but noticed at 103 is still queued for 100.
            saida.Agendar(proximo, quadro);
            // Uma linha lenta não manda mais rápido do que passa um quadro.
            proximo = std::max(proximo + std::chrono::milliseconds(o.continuo), saida.Livre());
        }
        // Comes after both sources have queued their output, so anything already due leaves in
        // this same pass.
        saida.EscreverOsDevidos();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool ajuda = false;
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(std::vector<std::string>(argv + 1, argv + argc), ajuda);
    } catch (const TErroDeUso& e) {
        Escrever(stderr, "zelq-sim: " + e.mensagem + "\n\n" + Uso);
        return 2;
    }
    if (ajuda) {
        Escrever(stdout, Uso);
        return 0;
    }
    // Without these handlers an interrupt would kill the process before the destructors ran,
    // leaving the comN link behind. The empty initialiser also leaves SA_RESTART off, so an
    // interrupted wait may return early.
    struct sigaction acao {};
    acao.sa_handler = [](int) { gParar = 1; };
    ::sigaction(SIGINT, &acao, nullptr);
    ::sigaction(SIGTERM, &acao, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        // By the time the handler below prints the message, unwinding has already destroyed
        // Rodar's locals, the link included.
        return Rodar(opcoes);
    } catch (const std::exception& e) {
        Escrever(stderr, "zelq-sim: " + std::string(e.what()) + "\n");
        return 1;
    }
}
