/*
 * Drives a headless Chromium over the DevTools protocol, through a pair of pipes instead of a
 * network port. The constructor launches the browser, opens a tab and attaches to it; the session
 * id it gets there is needed by every command sent with daPagina. Comando writes one JSON message
 * and reads until the reply with its id, handing whatever comes in between to Guardar. Guardar
 * keeps events for Abrir and error texts for Erros. Nothing reads the pipe in the background, so
 * events are noticed only while one of these calls runs.
 */
#include "tests/support/Chromium.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zelq::teste {

namespace {

using Relogio = std::chrono::steady_clock;

int Restante(Relogio::time_point fim) {
    // Clamped at 0 because poll takes a negative timeout as wait forever.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now());
    return static_cast<int>(std::max<int64_t>(0, ms.count()));
}

} // namespace

TChromium::TChromium(const TOpcoesDoChromium& opcoes) {
    const int largura = opcoes.largura, altura = opcoes.altura;
    if (!opcoes.politica.empty()) {
        std::filesystem::create_directories(fEtc.Caminho() + "/policies/managed");
        std::ofstream(fEtc.Caminho() + "/policies/managed/zelq.json") << opcoes.politica;
    }
    int paraEle[2], deleParaNos[2];
    // Close-on-exec keeps the parent's ends of the pipes from staying open inside the browser.
    if (pipe2(paraEle, O_CLOEXEC) != 0 || pipe2(deleParaNos, O_CLOEXEC) != 0)
        return;
    const std::string tamanho =
        "--window-size=" + std::to_string(largura) + "," + std::to_string(altura);
    const std::string usuario = "--user-data-dir=" + fUsuario.Caminho();
    // Holds bare pointers into tamanho, usuario and opcoes.argumentos, so those strings must stay
    // alive and unchanged until execv.
    std::vector<const char*> args = {"/usr/bin/chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--hide-scrollbars",
                                     "--remote-debugging-pipe",
                                     tamanho.c_str(),
                                     usuario.c_str()};
    for (const std::string& a : opcoes.argumentos)
        args.push_back(a.c_str());
    args.push_back("about:blank");
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const std::string etc = fEtc.Caminho();
    const bool comPolitica = !opcoes.politica.empty();
    fPid = fork();
    // The child leaves only through execv or _exit, so it never runs the destructors or exit
    // handlers it inherited from the test. With a policy it first takes its own mount namespace
    // and makes the mounts private, so the bind over /etc/chromium doesn't spread to the rest of
    // the system.
    if (fPid == 0) {
        // A política só neste navegador: a /etc/chromium dele é a pasta do teste.
        if (comPolitica && (unshare(CLONE_NEWNS) != 0 ||
                            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                            mount(etc.c_str(), "/etc/chromium", nullptr, MS_BIND, nullptr) != 0))
            _exit(126);
        // O Chromium lê os comandos do fd 3 e responde no fd 4.
        dup2(paraEle[0], 3);
        dup2(deleParaNos[1], 4);
        const int nulo = open("/dev/null", O_RDWR);
        dup2(nulo, 1);
        dup2(nulo, 2);
        execv(args[0], const_cast<char* const*>(args.data()));
        _exit(127);
    }
    // The parent drops the child's ends; if it kept the writing one, read would never report the
    // end of the stream after the browser exits.
    close(paraEle[0]);
    close(deleParaNos[1]);
    fEscrita = paraEle[1];
    fLeitura = deleParaNos[0];
    if (fPid < 0)
        return;
    // The first command also waits for the browser to start, hence the longer limit.
    const auto alvo = Comando("Target.createTarget", {{"url", "about:blank"}}, false, 30000);
    if (!alvo)
        return;
    // With flatten, messages of the tab travel on this same pipe and are told apart by sessionId.
    const auto sessao =
        Comando("Target.attachToTarget",
                {{"targetId", alvo->value("targetId").toString()}, {"flatten", true}}, false);
    if (!sessao)
        return;
    fSessao = sessao->value("sessionId").toString().toStdString();
    // Events of a domain are sent only once it is enabled: Abrir waits for one from Page, and
    // Guardar collects errors from Runtime and Log.
    for (const char* dominio : {"Page.enable", "Runtime.enable", "Log.enable"})
        Comando(dominio, {}, true);
    // A scale factor of 1 makes one CSS pixel one image pixel, so screenshots have the requested
    // size.
    Comando("Emulation.setDeviceMetricsOverride",
            {{"width", largura}, {"height", altura}, {"deviceScaleFactor", 1}, {"mobile", false}},
            true);
}

TChromium::~TChromium() {
    if (fEscrita >= 0)
        close(fEscrita);
    if (fLeitura >= 0)
        close(fLeitura);
    if (fPid > 0) {
        kill(fPid, SIGTERM);
        // Waits up to 100 * 20 ms = 2 s for a clean exit. If the loop already reaped the child,
        // the waitpid below returns -1 and not 0, so SIGKILL goes only to a process that is still
        // running.
        for (int i = 0; i < 100 && waitpid(fPid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(fPid, nullptr, WNOHANG) == 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
}

bool TChromium::Conceder(const std::string& origem, const std::vector<std::string>& permissoes) {
    QJsonArray nomes;
    for (const std::string& p : permissoes)
        nomes.append(QString::fromStdString(p));
    return Comando("Browser.grantPermissions",
                   {{"origin", QString::fromStdString(origem)}, {"permissions", nomes}}, false)
        .has_value();
}

std::optional<QJsonObject> TChromium::Ler(int prazoMs) {
    const auto fim = Relogio::now() + std::chrono::milliseconds(prazoMs);
    for (;;) {
        // Messages end in a NUL byte. The buffer is searched before polling, so a message that
        // came along with an earlier read is returned even with a prazoMs of 0.
        const size_t zero = fResto.find('\0');
        if (zero != std::string::npos) {
            const QByteArray texto = QByteArray::fromStdString(fResto.substr(0, zero));
            fResto.erase(0, zero + 1);
            return QJsonDocument::fromJson(texto).object();
        }
        pollfd p{fLeitura, POLLIN, 0};
        if (poll(&p, 1, Restante(fim)) <= 0)
            return std::nullopt;
        char bloco[65536];
        const ssize_t n = read(fLeitura, bloco, sizeof bloco);
        // 0 means the browser closed its end; to the caller it looks the same as a timeout.
        if (n <= 0)
            return std::nullopt;
        fResto.append(bloco, static_cast<size_t>(n));
    }
}

void TChromium::Guardar(const QJsonObject& evento) {
    const QString metodo = evento.value("method").toString();
    const QJsonObject p = evento.value("params").toObject();
    if (metodo == "Runtime.exceptionThrown") {
        const QJsonObject d = p.value("exceptionDetails").toObject();
        fErros.push_back(
            "exceção: " + d.value("text").toString().toStdString() + " " +
            d.value("exception").toObject().value("description").toString().toStdString());
    } else if (metodo == "Runtime.consoleAPICalled" && p.value("type").toString() == "error") {
        // Just arguments with a plain value give text; an object sent without one adds only a
        // space.
        std::string texto = "console.error:";
        for (const QJsonValue& a : p.value("args").toArray())
            texto += " " + a.toObject().value("value").toVariant().toString().toStdString();
        fErros.push_back(texto);
    } else if (metodo == "Log.entryAdded") {
        const QJsonObject e = p.value("entry").toObject();
        if (e.value("level").toString() == "error")
            fErros.push_back("log: " + e.value("text").toString().toStdString() + " " +
                             e.value("url").toString().toStdString());
    }
    // Stored whatever its kind, because Abrir looks here for the load event.
    fEventos.push_back(evento);
}

std::optional<QJsonObject> TChromium::Comando(const std::string& metodo,
                                              const QJsonObject& parametros, bool daPagina,
                                              int prazoMs) {
    if (fEscrita < 0)
        return std::nullopt;
    // A new id per command keeps a late reply to one that timed out from being taken for the
    // answer to the next.
    const int id = fProximoId++;
    QJsonObject pedido{
        {"id", id}, {"method", QString::fromStdString(metodo)}, {"params", parametros}};
    if (daPagina)
        pedido.insert("sessionId", QString::fromStdString(fSessao));
    QByteArray texto = QJsonDocument(pedido).toJson(QJsonDocument::Compact);
    texto.append('\0');
    // write may accept just part of a long message, so it goes on from what was already sent.
    for (qsizetype feito = 0; feito < texto.size();) {
        const ssize_t n =
            write(fEscrita, texto.constData() + feito, static_cast<size_t>(texto.size() - feito));
        if (n <= 0)
            return std::nullopt;
        feito += n;
    }
    // One deadline covers all the reads, so a stream of events can't stretch the wait.
    const auto fim = Relogio::now() + std::chrono::milliseconds(prazoMs);
    while (auto m = Ler(Restante(fim))) {
        if (m->value("id").toInt() == id) {
            if (m->contains("error"))
                return std::nullopt;
            // A command without result data gives an empty object, which still counts as success;
            // nullopt is kept for failure.
            return m->value("result").toObject();
        }
        Guardar(*m);
    }
    return std::nullopt;
}

bool TChromium::Abrir(const std::string& url, int prazoMs) {
    // Without this, the load event of the previous page would end the wait at once. fErros isn't
    // cleared, so errors add up over all the pages visited.
    fEventos.clear();
    if (!Comando("Page.navigate", {{"url", QString::fromStdString(url)}}, true))
        return false;
    const auto carregou = [this] {
        for (const QJsonObject& e : fEventos)
            if (e.value("method").toString() == "Page.loadEventFired")
                return true;
        return false;
    };
    const auto fim = Relogio::now() + std::chrono::milliseconds(prazoMs);
    // Looks at stored events before reading, since the load event may have arrived while Comando
    // was waiting for the navigate reply.
    while (!carregou()) {
        auto m = Ler(Restante(fim));
        if (!m)
            return false;
        Guardar(*m);
    }
    return true;
}

std::optional<QJsonValue> TChromium::Avaliar(const std::string& expressao, int prazoMs) {
    const auto r = Comando("Runtime.evaluate",
                           {{"expression", QString::fromStdString(expressao)},
                            {"returnByValue", true},
                            {"awaitPromise", true}},
                           true, prazoMs);
    // A script that throws gives nullopt. One that yields undefined gives a present but undefined
    // QJsonValue.
    if (!r || r->contains("exceptionDetails"))
        return std::nullopt;
    return r->value("result").toObject().value("value");
}

bool TChromium::EsperarVerdade(const std::string& expressao, int prazoMs) {
    const auto fim = Relogio::now() + std::chrono::milliseconds(prazoMs);
    do {
        const auto v = Avaliar(expressao);
        // toBool is true only for a JSON true: an expression that yields 1 or a non-empty string
        // keeps waiting, so it has to produce a real boolean. A failed evaluation also counts as
        // not yet.
        if (v && v->toBool())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Relogio::now() < fim);
    return false;
}

bool TChromium::Foto(const std::string& arquivo) {
    const auto r = Comando("Page.captureScreenshot", {{"format", "png"}}, true, 20000);
    if (!r)
        return false;
    const QByteArray png = QByteArray::fromBase64(r->value("data").toString().toLatin1());
    std::ofstream saida(arquivo, std::ios::binary);
    saida.write(png.constData(), png.size());
    // Succeeds only when there was image data and the stream took it all without an error.
    return png.size() > 0 && static_cast<bool>(saida);
}

std::vector<std::string> TChromium::Erros() {
    // O que já chegou e ainda não foi lido.
    while (auto m = Ler(0))
        Guardar(*m);
    return fErros;
}

} // namespace zelq::teste
