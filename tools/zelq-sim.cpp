// zelq-sim: uma balança de qualquer dos cinco modelos num pseudo-terminal (ou
// num dispositivo dado), para testar sem hardware. Os quadros saem da descrição
// de cada protocolo, sem usar os decodificadores do ZELQ: um não esconde o erro
// do outro. Roda até ser interrompido; cada pedido e resposta vai para stderr.
#include "platform/Caminhos.h"
#include "platform/ConsoleDoSistema.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/FormatoDeTrafego.h"
#include "platform/ParametrosDeLinha.h"
#include "platform/Prazo.h"
#include "platform/RecusaDePorta.h"
#include "platform/Texto.h"
#include "platform/posix/Termios.h"
#include "protocol/Modelos.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace zelq;
namespace fs = std::filesystem;

namespace {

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

volatile std::sig_atomic_t gParar = 0;

struct TErroDeUso {
    std::string mensagem;
};

enum class TEstado { Estavel, Instavel, Negativo, Sobrecarga, Mudo };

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

// Número com ponto, sempre: é o que a balança manda, não o que o usuário lê.
std::string Fixo(double v, int casas) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, casas);
    return std::string(buf, r.ptr);
}

std::string Digitos(long long v, size_t largura) {
    std::string s = IntToStr(v < 0 ? -v : v);
    if (s.size() < largura)
        s.insert(0, largura - s.size(), '0');
    return s;
}

std::string QuadroDeLetras(char letra) {
    return "\x02" + std::string(5, letra) + "\x03";
}

std::string Quadro(const TOpcoes& o, int pedido) {
    const std::string& m = o.modelo;
    const double kg = o.peso;
    if (o.estado == TEstado::Mudo)
        return "";
    if (m == "TOLEDO" || m == "FILIZOLA") {
        switch (o.estado) {
        case TEstado::Instavel:
            return QuadroDeLetras('I');
        case TEstado::Negativo:
            return QuadroDeLetras('N');
        case TEstado::Sobrecarga:
            return QuadroDeLetras('S');
        default:
            return "\x02" + Digitos(std::llround(kg * 1000), 5) + "\x03";
        }
    }
    if (m == "URANO") {
        const std::string valor = Fixo(std::fabs(kg), 3);
        if (o.estado == TEstado::Instavel)
            return "  PESO: " + valor + " kg\r\n";
        if (o.estado == TEstado::Negativo)
            return "E PESO:-" + valor + " kg\r\n";
        return "E PESO: " + valor + " kg\r\n";
    }
    if (m == "TOLEDO2180") {
        // Seis dígitos com a vírgula implícita antes do último: décimos de kg.
        const long long decimos = std::llround(kg * 10);
        std::string s;
        for (int linha = 0; linha < 5; ++linha) {
            const long long v = o.estado == TEstado::Instavel ? decimos + linha + pedido : decimos;
            s += "P`" + Digitos(v, 6) + " kg\r";
        }
        return s;
    }
    // LucasTec: líquido, tara e bruto; tara acima do bruto é peso negativo.
    const std::string valor = Fixo(std::fabs(kg), 3);
    std::string s;
    for (int linha = 0; linha < 4; ++linha) {
        if (o.estado == TEstado::Negativo)
            s += "\x02P 0.000 kg L " + valor + " kg T 0.000 kg B \r";
        else if (o.estado == TEstado::Instavel)
            s += "\x02P " + Fixo(std::fabs(kg) + 0.005 * linha, 3) + " kg L 0.000 kg T " +
                 Fixo(std::fabs(kg) + 0.005 * linha, 3) + " kg B \r";
        else
            s += "\x02P " + valor + " kg L 0.000 kg T " + valor + " kg B \r";
    }
    return s;
}

std::string Desescapar(const std::string& linha) {
    std::string s;
    for (size_t i = 0; i < linha.size(); ++i) {
        if (linha[i] != '\\' || i + 1 >= linha.size()) {
            s += linha[i];
            continue;
        }
        const char c = linha[++i];
        if (c == 'r')
            s += '\r';
        else if (c == 'n')
            s += '\n';
        else if (c == 't')
            s += '\t';
        else if (c == 'x' && i + 2 < linha.size()) {
            int v = 0;
            auto r = std::from_chars(linha.data() + i + 1, linha.data() + i + 3, v, 16);
            if (r.ptr == linha.data() + i + 3) {
                s += static_cast<char>(v);
                i += 2;
            } else {
                s += "\\x";
            }
        } else {
            s += c;
        }
    }
    return s;
}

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
            o.modelo = NomeNoArquivo(*modelo);
        } else if (a == "--peso") {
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

void Registrar(const char* rotulo, const std::string& bytes) {
    const std::string linha =
        std::string(rotulo) + ":" + (bytes.empty() ? "" : " ") + BytesEmHex(bytes, " ") + "\n";
    std::fputs(linha.c_str(), stderr);
}

void EscreverTudo(int fd, const std::string& bytes) {
    size_t feito = 0;
    while (feito < bytes.size() && !gParar) {
        const ssize_t n = ::write(fd, bytes.data() + feito, bytes.size() - feito);
        if (n > 0) {
            feito += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("o dispositivo foi embora: " +
                                     std::string(std::strerror(errno)));
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

// O que sai para a linha, em ordem. Num pty os bytes chegariam de uma vez; aqui
// cada um sai quando acabaria de passar por uma linha na velocidade da balança.
// Num dispositivo de verdade a própria linha dá esse tempo.
class TSaidaDaLinha {
public:
    using TInstante = TRelogio::time_point;

    TSaidaDaLinha(int fd, std::chrono::nanoseconds tempoDeByte)
        : fFd(fd), fTempoDeByte(tempoDeByte) {}

    std::chrono::nanoseconds TempoDeByte() const { return fTempoDeByte; }
    // A partir de 'quando', depois do que já está na fila; noTempoDaLinha falso
    // manda tudo junto (uma captura já traz o tempo dela).
    void Agendar(TInstante quando, const std::string& bytes, bool noTempoDaLinha = true) {
        TInstante t = std::max(quando, fLivre);
        if (!noTempoDaLinha || fTempoDeByte.count() == 0) {
            fFila.emplace_back(t, bytes);
        } else {
            for (const char b : bytes) {
                t += fTempoDeByte;
                fFila.emplace_back(t, std::string(1, b));
            }
        }
        fLivre = t;
    }
    // Quando a linha fica livre (o último byte da fila passou).
    TInstante Livre() const { return fLivre; }
    std::optional<TInstante> Proximo() const {
        if (fFila.empty())
            return std::nullopt;
        return fFila.front().first;
    }
    void EscreverOsDevidos() {
        const TInstante agora = TRelogio::now();
        std::string juntos;
        while (!fFila.empty() && fFila.front().first <= agora) {
            juntos += fFila.front().second;
            fFila.pop_front();
        }
        if (!juntos.empty())
            EscreverTudo(fFd, juntos);
    }

private:
    int fFd;
    std::chrono::nanoseconds fTempoDeByte;
    std::deque<std::pair<TInstante, std::string>> fFila;
    TInstante fLivre{};
};

// A linha de quem abriu o outro lado do pty bate com a da balança? (No pty só a
// velocidade e os stop bits são vistos: bits de dados e paridade são forçados.)
bool LinhaConfere(int fd, const TOpcoes& o) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return true;
    const bool doisStop = (t.c_cflag & CSTOPB) != 0;
    return ::cfgetospeed(&t) == ConstanteDeVelocidade(o.linha.bps) &&
           doisStop == (o.linha.stop != TZelqSerialStop::s1);
}

// O que uma balança manda por uma linha com a velocidade errada: bytes que não
// formam quadro nenhum (nem STX, nem ETX, nem CR, nem dígitos).
std::string Embaralhado(const std::string& quadro) {
    std::string s = quadro;
    for (char& c : s)
        c = static_cast<char>((static_cast<unsigned char>(c) ^ 0x5A) | 0x80);
    return s;
}

// Num dispositivo de verdade a balança usa a própria linha.
void AplicarLinha(int fd, const TOpcoes& o) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return;
    const speed_t v = ConstanteDeVelocidade(o.linha.bps);
    ::cfsetspeed(&t, v == VelocidadeSemNome ? B9600 : v);
    t.c_cflag = (t.c_cflag & ~(CSIZE | MascaraDaParidade() | CSTOPB)) |
                BitsDoTamanho(o.linha.bits) | BitsDaParidade(o.linha.paridade) |
                (o.linha.stop != TZelqSerialStop::s1 ? CSTOPB : 0);
    ::tcsetattr(fd, TCSANOW, &t);
}

void ModoCru(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

// Link comN enquanto o simulador roda; só remove o que ele mesmo criou.
class TLinkCom {
public:
    TLinkCom(int n, const std::string& alvo) {
        if (n <= 0)
            return;
        fs::create_directories(PastaDeConfiguracao());
        const fs::path link = PastaDeConfiguracao() + "/com" + IntToStr(n);
        std::error_code ec;
        if (fs::is_symlink(link, ec)) {
            if (fs::read_symlink(link, ec) != alvo)
                throw std::runtime_error("o link " + link.string() + " já aponta para " +
                                         fs::read_symlink(link, ec).string());
        } else if (fs::exists(link, ec)) {
            throw std::runtime_error(link.string() + " já existe e não é um link");
        } else {
            fs::create_symlink(alvo, link);
            fCriado = link;
        }
    }
    ~TLinkCom() {
        std::error_code ec;
        if (!fCriado.empty())
            fs::remove(fCriado, ec);
    }

private:
    fs::path fCriado;
};

// Um roteiro ou uma captura é um arquivo comum e pequeno: /dev/zero, um FIFO ou
// uma pasta prenderiam o simulador lendo para sempre.
constexpr std::uintmax_t MaximoDoArquivo = 1024 * 1024;

std::string LerArquivoPequeno(const std::string& caminho, const std::string& oQue) {
    std::error_code ec;
    const auto estado = fs::status(caminho, ec);
    if (ec || !fs::exists(estado))
        throw std::runtime_error("não foi possível ler " + oQue + " " + caminho + ": " +
                                 (ec ? ec.message() : "o arquivo não existe"));
    if (!fs::is_regular_file(estado))
        throw std::runtime_error(oQue + " " + caminho + " não é um arquivo comum");
    if (fs::file_size(caminho, ec) > MaximoDoArquivo)
        throw std::runtime_error(oQue + " " + caminho + " passa de 1 MiB");
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo)
        throw std::runtime_error("não foi possível ler " + oQue + " " + caminho);
    // O limite vale também para um arquivo que cresce enquanto é lido.
    std::string conteudo(MaximoDoArquivo + 1, '\0');
    arquivo.read(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    conteudo.resize(static_cast<size_t>(arquivo.gcount()));
    if (conteudo.size() > MaximoDoArquivo)
        throw std::runtime_error(oQue + " " + caminho + " passa de 1 MiB");
    return conteudo;
}

std::vector<std::string> LerRoteiro(const std::string& caminho) {
    std::vector<std::string> roteiro;
    if (caminho.empty())
        return roteiro;
    const std::string conteudo = LerArquivoPequeno(caminho, "o roteiro");
    size_t inicio = 0;
    while (inicio < conteudo.size()) {
        size_t fim = conteudo.find('\n', inicio);
        if (fim == std::string::npos)
            fim = conteudo.size();
        roteiro.push_back(Desescapar(conteudo.substr(inicio, fim - inicio)));
        inicio = fim + 1;
    }
    return roteiro;
}

// Uma resposta de uma captura: os pedaços que a balança mandou depois de um
// pedido, cada um com o atraso gravado desde ele.
struct TPedacoGravado {
    int64_t atrasoMs = 0;
    std::string bytes;
};
using TRespostaGravada = std::vector<TPedacoGravado>;

std::vector<TRespostaGravada> LerReproducao(const std::string& caminho) {
    std::vector<TRespostaGravada> respostas;
    if (caminho.empty())
        return respostas;
    std::vector<TLinhaDeTrafego> linhas;
    try {
        linhas = LerTrafego(LerArquivoPequeno(caminho, "a captura"));
    } catch (const EZelqErro& e) {
        throw std::runtime_error("a captura " + caminho + " não é \"zelq-trafego 1\": " + e.what());
    }
    int64_t pedidoEm = 0;
    for (const TLinhaDeTrafego& l : linhas) {
        if (l.sentido == TSentido::Envio) {
            respostas.emplace_back();
            pedidoEm = l.ms;
        } else if (l.sentido == TSentido::Recepcao && !respostas.empty()) {
            respostas.back().push_back({l.ms - pedidoEm, l.dados});
        }
    }
    if (respostas.empty())
        throw std::runtime_error("a captura " + caminho + " não tem nenhum pedido (linha \">\")");
    return respostas;
}

int Rodar(const TOpcoes& o) {
    const std::vector<std::string> roteiro = LerRoteiro(o.roteiro);
    const std::vector<TRespostaGravada> reproducao = LerReproducao(o.reproduzir);
    int fd = -1, escravo = -1;
    std::string dispositivo;
    if (o.porta.empty()) {
        char nome[128] = {};
        if (::openpty(&fd, &escravo, nome, nullptr, nullptr) != 0)
            throw std::runtime_error("não foi possível abrir um pseudo-terminal");
        dispositivo = nome;
        // O simulador mantém o escravo aberto: o ZELQ pode abrir e fechar à vontade.
        ModoCru(escravo);
    } else {
        const std::string caminho = CaminhoDaPorta(o.porta);
        // Só um terminal faz papel de balança: um arquivo comum receberia os quadros
        // no meio do que guarda, e o console do sistema nunca é tocado.
        if (EConsoleDoSistema(caminho, DispositivosDeConsole()))
            throw std::runtime_error("não foi possível abrir " + o.porta + ": " +
                                     TextoDoSistema(EBUSY) + ExplicarConsole(o.porta, caminho));
        struct stat st {};
        if (::stat(caminho.c_str(), &st) == 0 && !S_ISCHR(st.st_mode))
            throw std::runtime_error(o.porta + " não é um dispositivo de terminal (" +
                                     CaminhoReal(caminho) + ")");
        fd = ::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error("não foi possível abrir " + o.porta + ": " +
                                     std::string(std::strerror(errno)));
        if (!::isatty(fd)) {
            ::close(fd);
            throw std::runtime_error(o.porta + " não é um dispositivo de terminal (" +
                                     CaminhoReal(caminho) + ")");
        }
        ModoCru(fd);
        AplicarLinha(fd, o);
        dispositivo = CaminhoDaPorta(o.porta);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    TLinkCom link(o.com, dispositivo);
    const std::string porta =
        dispositivo.rfind("/dev/", 0) == 0 ? "\\\\.\\" + dispositivo.substr(5) : dispositivo;
    std::fputs(("PORTA=" + porta + "\n").c_str(), stdout);
    std::fflush(stdout);

    auto proximo = TRelogio::now() + std::chrono::milliseconds(o.continuo);
    // Num pty a linha não tem tempo: o simulador dá o da velocidade da balança.
    const bool noTempoDaLinha = escravo >= 0 && !o.instantaneo;
    TSaidaDaLinha saida(fd, noTempoDaLinha ? o.linha.TempoDeByte() : std::chrono::nanoseconds(0));
    // Numa linha errada (só se vê num pty) a balança manda bytes sem sentido.
    const auto comoSai = [&](std::string bytes) {
        return escravo >= 0 && !LinhaConfere(fd, o) ? Embaralhado(bytes) : bytes;
    };
    int pedidos = 0;
    while (!gParar) {
        auto acordar = TRelogio::now() + std::chrono::milliseconds(200);
        if (o.continuo > 0)
            acordar = std::min(acordar, proximo);
        if (const auto t = saida.Proximo())
            acordar = std::min(acordar, *t);
        // ppoll: a espera até o próximo byte é de uma fração de milissegundo.
        const auto falta = std::max(acordar - TRelogio::now(), TRelogio::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(falta).count();
        const timespec espera{static_cast<time_t>(ns / 1000000000),
                              static_cast<long>(ns % 1000000000)};
        pollfd p{fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &espera, nullptr);
        // Um dispositivo que sumiu (adaptador retirado, o outro lado do pty
        // fechado) acordaria o poll para sempre: o simulador termina dizendo isso.
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            throw std::runtime_error("o dispositivo " + dispositivo + " foi embora");
        if (r > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                throw std::runtime_error("o dispositivo " + dispositivo + " foi embora" +
                                         (n < 0 ? ": " + std::string(std::strerror(errno)) : ""));
            const auto chegou = TRelogio::now();
            for (ssize_t i = 0; i < n; ++i) {
                Registrar("pedido", std::string(1, buf[i]));
                if (buf[i] != '\x05')
                    continue;
                // O ENQ acaba de passar pela linha só um tempo de byte depois de
                // escrito; a balança responde depois do atraso dela.
                const auto responde =
                    chegou + saida.TempoDeByte() * (i + 1) + std::chrono::milliseconds(o.atraso);
                if (!reproducao.empty()) {
                    // A próxima resposta gravada, com o espaçamento que ela teve.
                    for (const TPedacoGravado& g :
                         reproducao[static_cast<size_t>(pedidos) % reproducao.size()]) {
                        const std::string pedaco = comoSai(g.bytes);
                        Registrar("resposta", pedaco);
                        saida.Agendar(responde + std::chrono::milliseconds(g.atrasoMs), pedaco,
                                      false);
                    }
                    ++pedidos;
                    continue;
                }
                const std::string resposta = comoSai(
                    roteiro.empty() ? Quadro(o, pedidos)
                                    : roteiro[static_cast<size_t>(pedidos) % roteiro.size()]);
                ++pedidos;
                Registrar("resposta", resposta);
                saida.Agendar(responde, resposta);
            }
        }
        if (o.continuo > 0 && TRelogio::now() >= proximo) {
            const std::string quadro = comoSai(Quadro(o, pedidos));
            Registrar("continuo", quadro);
            saida.Agendar(proximo, quadro);
            // Uma linha lenta não manda mais rápido do que passa um quadro.
            proximo = std::max(proximo + std::chrono::milliseconds(o.continuo), saida.Livre());
        }
        saida.EscreverOsDevidos();
    }
    if (escravo >= 0)
        ::close(escravo);
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool ajuda = false;
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(std::vector<std::string>(argv + 1, argv + argc), ajuda);
    } catch (const TErroDeUso& e) {
        std::fputs(("zelq-sim: " + e.mensagem + "\n\n" + Uso).c_str(), stderr);
        return 2;
    }
    if (ajuda) {
        std::fputs(Uso, stdout);
        return 0;
    }
    struct sigaction acao {};
    acao.sa_handler = [](int) { gParar = 1; };
    ::sigaction(SIGINT, &acao, nullptr);
    ::sigaction(SIGTERM, &acao, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        return Rodar(opcoes);
    } catch (const std::exception& e) {
        std::fputs(("zelq-sim: " + std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
}
