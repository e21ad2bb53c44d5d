// zelq-ler: lê a balança pelo terminal com o mesmo motor e a mesma
// configuração da interface "Serial". As opções valem só para esta execução.
//
// Saída: 0 quando todas as leituras foram feitas (qualquer que seja o código),
// 1 quando um erro foi lançado (a mensagem vai para a saída de erro), 2 em erro
// de uso (com o texto de uso).
#include "device/ZelqDevice.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/ListaDePortas.h"
#include "platform/Mensagens.h"
#include "platform/Pausa.h"
#include "platform/SerialPort.h"
#include "platform/Terminal.h"
#include "protocol/DeteccaoDeModelo.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"
#include "scale/uBalancaSerial.h"
#include "settings/uCfgBalanca.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace zelq;

namespace {

const char* const Uso =
    "Uso: zelq-ler [opções]\n"
    "Lê a balança com a configuração de ZELQ.INI (como a interface \"Serial\").\n"
    "As opções mudam só esta execução; o arquivo não é alterado por elas.\n"
    "\n"
    "  --modelo NOME      Filizola, Toledo, Toledo2180, Urano, LucasTec ou Nenhum\n"
    "  --porta NOME       COM1, \\\\.\\ttyUSB0, \\\\.\\pts/3...\n"
    "  --bps N            bits por segundo\n"
    "  --bits N           bits de dados (5 a 8)\n"
    "  --paridade NOME    Nenhum, Odd, Even, Mark ou Space\n"
    "  --stop N           1, 1,5, 1.5 ou 2\n"
    "  --timeout MS       tempo de recepção de cada leitura, 1 ou mais (padrão 1000)\n"
    "  --leituras N       quantas leituras (padrão 1)\n"
    "  --monitorar MS     em vez de pedir, ouve a balança por MS ms e mostra cada leitura\n"
    "  --json             um objeto JSON por leitura, um por linha\n"
    "  --portas           lista as portas seriais desta máquina e o valor de PORTA de cada\n"
    "  --detectar         procura a balança (na --porta dada ou em todas): modelo e linha\n"
    "  --gravar           com --detectar, grava a primeira balança achada no ZELQ.INI\n"
    "  -h, --help         esta ajuda\n";

struct TErroDeUso {
    std::string mensagem;
};

struct TOpcoes {
    std::optional<std::string> modelo, porta, paridade;
    std::optional<int32_t> bps, bits;
    std::optional<TZelqSerialStop> stop;
    int timeout = 1000;
    int leituras = 1;
    std::optional<int> monitorar;
    bool json = false;
    bool ajuda = false;
    bool portas = false;
    bool detectar = false;
    bool gravar = false;
};

int32_t Inteiro(const std::string& opcao, const std::string& valor, int32_t minimo) {
    int32_t n = 0;
    if (valor.empty() || valor.find_first_not_of("0123456789-") != std::string::npos ||
        !TryStrToInt(valor, n) || n < minimo)
        throw TErroDeUso{"valor inválido para " + opcao + ": " + valor};
    return n;
}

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
        if (a == "--portas" || a == "--detectar" || a == "--gravar") {
            (a == "--portas" ? o.portas : a == "--detectar" ? o.detectar : o.gravar) = true;
            continue;
        }
        static const std::vector<std::string> ComValor = {"--modelo",   "--porta",     "--paridade",
                                                          "--bps",      "--bits",      "--timeout",
                                                          "--leituras", "--monitorar", "--stop"};
        if (std::find(ComValor.begin(), ComValor.end(), a) == ComValor.end())
            throw TErroDeUso{"opção desconhecida: " + a};
        if (i + 1 >= args.size())
            throw TErroDeUso{"falta o valor de " + a};
        const std::string& v = args[++i];
        if (a == "--modelo")
            o.modelo = v;
        else if (a == "--porta")
            o.porta = v;
        else if (a == "--paridade")
            o.paridade = v;
        else if (a == "--bps")
            o.bps = Inteiro(a, v, INT32_MIN);
        else if (a == "--bits")
            o.bits = Inteiro(a, v, INT32_MIN);
        else if (a == "--timeout")
            o.timeout = Inteiro(a, v, 1);
        else if (a == "--leituras")
            o.leituras = Inteiro(a, v, 1);
        else if (a == "--monitorar")
            o.monitorar = Inteiro(a, v, 1);
        else if (a == "--stop") {
            if (v == "1")
                o.stop = TZelqSerialStop::s1;
            else if (v == "1,5" || v == "1.5")
                o.stop = TZelqSerialStop::s1eMeio;
            else if (v == "2")
                o.stop = TZelqSerialStop::s2;
            else
                throw TErroDeUso{"valor inválido para --stop: " + v};
        }
    }
    return o;
}

const char* NomeDoEstado(TStatusBalanca s) {
    switch (s) {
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

std::string TextoJson(const std::string& t) {
    std::string s = "\"";
    for (char c : t) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            s += "\\u00" + BytesEmHex(std::string(1, c), "");
        } else {
            s += c;
        }
    }
    return s + "\"";
}

// Número JSON na forma mais curta que volta ao mesmo double.
std::string NumeroJson(double v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

void Relatar(const TOpcoes& o, int n, double peso, const std::string& resposta,
             const std::string& modelo) {
    const TStatusBalanca estado = TBalancaSerial::StatusDaLeitura(peso);
    const std::string status = TBalancaSerial::TextoDoStatus(estado);
    std::string linha;
    if (o.json) {
        linha = "{\"peso\":" + NumeroJson(peso) + ",\"resposta\":\"" + BytesEmHex(resposta, "") +
                "\",\"estado\":\"" + NomeDoEstado(estado) + "\",\"status\":" + TextoJson(status) +
                ",\"modelo\":" + TextoJson(modelo) + "}";
    } else {
        linha = "Leitura " + IntToStr(n) + ": " + FloatToStr(peso) + (peso >= 0 ? " kg" : "") +
                " — " + status + " (" + modelo +
                "; resposta: " + (resposta.empty() ? "nenhuma" : BytesEmHex(resposta, " ")) + ")";
    }
    std::fputs((linha + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Uma linha (ou um objeto JSON) por porta; a lista vazia também é sucesso.
int ListarAsPortas(const TOpcoes& o) {
    for (const TPortaListada& p : ListarPortas()) {
        std::string linha;
        if (o.json) {
            linha = "{\"porta\":" + TextoJson(p.porta) +
                    ",\"dispositivo\":" + TextoJson(p.dispositivo) +
                    ",\"descricao\":" + TextoJson(p.descricao) +
                    ",\"fabricante\":" + TextoJson(p.fabricante) +
                    ",\"serie\":" + TextoJson(p.serie) + ",\"vid\":" + TextoJson(p.vid) +
                    ",\"pid\":" + TextoJson(p.pid) + "}";
        } else {
            linha = p.porta + " — " + p.dispositivo;
            for (const std::string& extra :
                 {p.descricao, p.fabricante, p.serie.empty() ? "" : "série " + p.serie,
                  p.vid.empty() ? "" : p.vid + ":" + p.pid})
                if (!extra.empty())
                    linha += " — " + extra;
        }
        std::fputs((linha + "\n").c_str(), stdout);
    }
    return 0;
}

// Linhas tentadas na detecção, das mais comuns nas balanças de caixa às menos.
struct TLinhaTentada {
    int32_t bps, bits;
    TZelqSerialParity paridade;
};
std::vector<TLinhaTentada> LinhasATentar() {
    std::vector<TLinhaTentada> linhas;
    for (auto [bits, paridade] :
         {std::pair{8, TZelqSerialParity::pNone}, std::pair{7, TZelqSerialParity::pEven}})
        for (int32_t bps : {9600, 4800, 2400, 19200})
            linhas.push_back({bps, bits, paridade});
    return linhas;
}

// O que chega depois de um ENQ: a pausa do protocolo e o resto até o silêncio.
std::string PedirUmaVez(TSerialPort& porta) {
    porta.Purge();
    porta.SendString(std::string(1, ENQ));
    Pausa(200);
    std::string resposta;
    for (int espera = 300; espera > 0; espera = 60) {
        const std::string pedaco = porta.RecvPacket(espera);
        if (pedaco.empty())
            break;
        resposta += pedaco;
    }
    return resposta;
}

int Detectar(const TOpcoes& o) {
    std::vector<std::pair<std::string, std::string>> candidatas; // porta, dispositivo
    if (o.porta) {
        candidatas.emplace_back(*o.porta, CaminhoDaPorta(*o.porta));
    } else {
        std::vector<std::string> vistos;
        for (const TPortaListada& p : ListarPortas()) {
            if (std::find(vistos.begin(), vistos.end(), p.dispositivo) != vistos.end())
                continue; // o nome estável e o link levam ao mesmo dispositivo
            vistos.push_back(p.dispositivo);
            candidatas.emplace_back(p.porta, p.dispositivo);
        }
    }
    const bool progresso = SaidaDeErroETerminal();
    bool achou = false;
    for (const auto& [nome, dispositivo] : candidatas) {
        TSerialPort porta;
        porta.SetRaiseExcept(false);
        porta.Connect(nome);
        if (!porta.InstanceActive()) {
            std::fputs(
                (nome + ": " + ESerialError(porta.LastError(), porta.LastErrorDesc()).what() + "\n")
                    .c_str(),
                stderr);
            continue;
        }
        porta.SetDeadlockTimeout(1000);
        for (const TLinhaTentada& l : LinhasATentar()) {
            const std::string linha =
                IntToStr(l.bps) + " " + IntToStr(l.bits) + LetraDaParidade(l.paridade) + "1";
            if (progresso)
                std::fputs((nome + ": " + linha + "...\n").c_str(), stderr);
            porta.Config(l.bps, l.bits, LetraDaParidade(l.paridade), 0, false, false);
            const std::string resposta = PedirUmaVez(porta);
            const auto d = DetectarModelo(resposta);
            if (!d)
                continue;
            TZelqBAL bal(nullptr);
            bal.SetModelo(d->modelo);
            std::string texto;
            if (o.json) {
                texto = "{\"porta\":" + TextoJson(nome) +
                        ",\"modelo\":" + TextoJson(bal.ModeloStr()) +
                        ",\"bps\":" + IntToStr(l.bps) + ",\"bits\":" + IntToStr(l.bits) +
                        ",\"paridade\":" + TextoJson(TCfgBalanca::ParidadeToStr(l.paridade)) +
                        ",\"stop\":1,\"peso\":" + NumeroJson(d->peso) + ",\"resposta\":\"" +
                        BytesEmHex(resposta, "") + "\"}";
            } else {
                texto = nome + " (" + dispositivo + "): " + bal.ModeloStr() + ", " + linha + " — " +
                        FloatToStr(d->peso) + (d->peso >= 0 ? " kg" : "");
                for (TZelqBALModelo igual : d->lemIgual) {
                    TZelqBAL outro(nullptr);
                    outro.SetModelo(igual);
                    texto += " (a " + outro.ModeloStr() + " lê este quadro igual)";
                }
            }
            std::fputs((texto + "\n").c_str(), stdout);
            std::fflush(stdout);
            if (o.gravar && !achou) {
                TCfgBalanca cfg;
                cfg.Carregar();
                cfg.modelo = NomeNoArquivo(d->modelo);
                cfg.porta = nome;
                cfg.bps = l.bps;
                cfg.bits = l.bits;
                cfg.paridade = l.paridade;
                cfg.stopBits = TZelqSerialStop::s1;
                cfg.Gravar();
            }
            achou = true;
            break;
        }
    }
    return achou ? 0 : 1;
}

// A porta perdida (ou que não reabriu) explica o -9; a leitura seguinte tenta de novo.
void AvisarFalhaDaPorta(const TZelqBAL& bal) {
    if (!bal.FalhaDaPorta().empty())
        std::fputs(("zelq-ler: " + bal.FalhaDaPorta() + "\n").c_str(), stderr);
}

// Sem janela: o relatório padrão de erros vai para a saída de erro, e o
// primeiro erro decide a saída 1.
class TErrosNoTerminal : public IExibidorMensagens {
public:
    TErrosNoTerminal() : fAnterior(InstalarExibidor(this)) {}
    ~TErrosNoTerminal() override { InstalarExibidor(fAnterior); }
    void Exibir(const TMensagem& msg) override {
        std::fputs((msg.Texto + "\n").c_str(), stderr);
        if (msg.Icone == TIconeMensagem::Erro)
            Falhou = true;
    }
    bool Falhou = false;

private:
    IExibidorMensagens* fAnterior;
};

int Executar(const TOpcoes& o) {
    TErrosNoTerminal erros;
    // A mesma leitura da interface "Serial", com a gravação de volta de cada chave.
    TCfgBalanca cfg;
    cfg.Carregar();
    TZelqBAL bal(nullptr);
    bal.SetModelo(TBalancaSerial::StrToModelo(o.modelo.value_or(cfg.modelo)));
    bal.SetPorta(o.porta.value_or(cfg.porta));
    TZelqDevice* dev = bal.Device();
    dev->SetBaud(o.bps.value_or(cfg.bps));
    dev->SetData(o.bits.value_or(cfg.bits));
    dev->SetParity(o.paridade ? TCfgBalanca::StrToParidade(*o.paridade) : cfg.paridade);
    dev->SetStop(o.stop.value_or(cfg.stopBits));
    bal.Ativar();
    int n = 0;
    if (o.monitorar) {
        bal.SetOnLePeso([&](double peso, const std::string& resposta) {
            Relatar(o, ++n, peso, resposta, bal.ModeloStr());
            AvisarFalhaDaPorta(bal);
        });
        bal.SetMonitorarBalanca(true);
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < *o.monitorar)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        bal.SetMonitorarBalanca(false);
    } else {
        for (int i = 0; i < o.leituras; ++i) {
            bal.LePeso(o.timeout);
            Relatar(o, ++n, bal.UltimoPesoLido(), bal.UltimaResposta(), bal.ModeloStr());
            AvisarFalhaDaPorta(bal);
        }
    }
    bal.Desativar();
    return erros.Falhou ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication aplicacao(argc, argv);
    LiberarPortasNosSinais();
    TOpcoes opcoes;
    try {
        opcoes = LerOpcoes(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const TErroDeUso& e) {
        std::fputs(("zelq-ler: " + e.mensagem + "\n\n" + Uso).c_str(), stderr);
        return 2;
    }
    if (opcoes.ajuda) {
        std::fputs(Uso, stdout);
        return 0;
    }
    try {
        if (opcoes.portas)
            return ListarAsPortas(opcoes);
        if (opcoes.detectar)
            return Detectar(opcoes);
        return Executar(opcoes);
    } catch (const std::exception& e) {
        std::fputs((std::string(e.what()) + "\n").c_str(), stderr);
        return 1;
    }
}
