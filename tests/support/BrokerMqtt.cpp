/*
 * Runs a real mosquitto and a real mosquitto_sub as child processes and turns the subscriber's
 * output into messages. The broker's constructor puts passwords, certificates and configuration in
 * its temporary folder before Iniciar launches the process, and a later Parar and Iniciar reuse
 * the same folder and port. On the subscriber side, output gathers in fResto until Mensagens cuts
 * it into complete lines; Do and Esperar both work on the list it keeps.
 */
#include "tests/support/BrokerMqtt.h"

#include "tests/support/ClienteHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>

#include <gtest/gtest.h>

namespace zelq::teste {

namespace {

// Probes with a plain TCP connection that is closed at once, without speaking MQTT or TLS, so the
// same check serves both kinds of listener.
bool Aceita(uint16_t porta) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(porta);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

} // namespace

TBrokerMqtt::TBrokerMqtt(std::vector<std::pair<std::string, std::string>> usuarios, bool tls)
    : fPorta(PortaLivre()), fTls(tls) {
    // Como root, o mosquitto passaria ao usuário mosquitto, que não lê a pasta do teste.
    const passwd* eu = ::getpwuid(::getuid());
    std::string conf = "listener " + std::to_string(fPorta) +
                       " 127.0.0.1\npersistence false\nlog_type error\nlog_type warning\nuser " +
                       (eu ? eu->pw_name : "root") + "\n";
    if (usuarios.empty()) {
        conf += "allow_anonymous true\n";
    } else {
        const std::string senhas = fPasta.Caminho() + "/senhas";
        // mosquitto_passwd with -b adds to an existing file, so an empty one is created first.
        GravarArquivo(senhas, "");
        for (const auto& [usuario, senha] : usuarios) {
            QProcess p;
            p.start("mosquitto_passwd",
                    {"-b", QString::fromStdString(senhas), QString::fromStdString(usuario),
                     QString::fromStdString(senha)});
            EXPECT_TRUE(p.waitForFinished(10000));
        }
        conf += "allow_anonymous false\npassword_file " + senhas + "\n";
    }
    if (tls) {
        const QString p = QString::fromStdString(fPasta.Caminho());
        // Clients connect by IP, so the certificate has to carry the address as an IP
        // subjectAltName.
        GravarArquivo(fPasta.Caminho() + "/ext", "subjectAltName=IP:127.0.0.1\n");
        const auto openssl = [](const QStringList& args) {
            QProcess o;
            // Merges the error output into readAll, so a failed openssl shows its reason in the
            // test message.
            o.setProcessChannelMode(QProcess::MergedChannels);
            o.start("openssl", args);
            EXPECT_TRUE(o.waitForFinished(20000));
            EXPECT_EQ(o.exitCode(), 0) << o.readAll().toStdString();
        };
        // -nodes leaves the keys without a passphrase, so nothing stops to ask for one.
        const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // Makes two self-signed CAs. Just the first signs the broker below; the second lets a test
        // see a client refuse the broker.
        for (const QString ca : {"ca", "outra-ca"})
            openssl(QStringList{"req", "-x509"} + ec +
                    QStringList{"-keyout", p + "/" + ca + ".key", "-out", p + "/" + ca + ".crt",
                                "-days", "2", "-subj", "/CN=zelq-teste-" + ca});
        openssl(QStringList{"req"} + ec +
                QStringList{"-keyout", p + "/broker.key", "-out", p + "/broker.csr", "-subj",
                            "/CN=127.0.0.1"});
        // The extension comes from the ext file because x509 -req doesn't copy it from the request
        // by default.
        openssl({"x509", "-req", "-in", p + "/broker.csr", "-CA", p + "/ca.crt", "-CAkey",
                 p + "/ca.key", "-CAcreateserial", "-out", p + "/broker.crt", "-days", "2",
                 "-extfile", p + "/ext"});
        conf += "certfile " + fPasta.Caminho() + "/broker.crt\nkeyfile " + fPasta.Caminho() +
                "/broker.key\n";
    }
    GravarArquivo(fPasta.Caminho() + "/mosquitto.conf", conf);
    // ASSERT_* returns from a void function, which a constructor can't host, so the checks live in
    // Iniciar. If one fails, the constructor still finishes and the object exists without a
    // working broker.
    Iniciar();
}

TBrokerMqtt::~TBrokerMqtt() {
    Parar();
}

void TBrokerMqtt::Iniciar() {
    ASSERT_TRUE(fProcesso.Iniciar({"mosquitto", "-c", fPasta.Caminho() + "/mosquitto.conf"}))
        << "o mosquitto (pacote mosquitto) não começou";
    // Also stops waiting when the process dies, so a bad configuration doesn't use up the ten
    // seconds; the next line then tells the two outcomes apart.
    ASSERT_TRUE(EsperarAte([&] { return Aceita(fPorta) || !fProcesso.Rodando(); }, 10000));
    ASSERT_TRUE(Aceita(fPorta)) << fProcesso.Ler(0);
}

void TBrokerMqtt::Parar() {
    fProcesso.Terminar();
}

TAssinante::TAssinante(uint16_t porta, const std::string& topico) {
    // %r: retida (0/1); %t: o tópico; %p: o corpo.
    EXPECT_TRUE(fProcesso.Iniciar({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(porta),
                                   "-t", topico, "-q", "1", "-F", "%r %t %p"}));
    // Sem como saber quando a assinatura vale: um instante para o SUBSCRIBE chegar.
    EsperarTiques(5, 20);
}

TAssinante::~TAssinante() = default;

const std::vector<TMensagemMqtt>& TAssinante::Mensagens() {
    // The end of the output may be half a line; it stays in fResto until its newline arrives in a
    // later call.
    fResto += fProcesso.Ler(0);
    size_t fim;
    while ((fim = fResto.find('\n')) != std::string::npos) {
        const std::string linha = fResto.substr(0, fim);
        fResto.erase(0, fim + 1);
        // Position 2 skips the retained flag and its space. For "1 a/b 20.5" the next space is at
        // 5, so the topic is substr(2, 3) = "a/b" and the body is "20.5". The body may hold
        // spaces, but the topic may not.
        const size_t espaco = linha.find(' ', 2);
        if (linha.size() < 3 || espaco == std::string::npos)
            continue;
        fMensagens.push_back(
            {linha[0] == '1', linha.substr(2, espaco - 2), linha.substr(espaco + 1)});
    }
    return fMensagens;
}

std::vector<TMensagemMqtt> TAssinante::Do(const std::string& topico) {
    std::vector<TMensagemMqtt> achadas;
    for (const TMensagemMqtt& m : Mensagens())
        if (m.topico == topico)
            achadas.push_back(m);
    return achadas;
}

bool TAssinante::Esperar(const std::function<bool(const TMensagemMqtt&)>& condicao, int prazoMs,
                         TMensagemMqtt* achada) {
    // Lives outside the lambda, so each message is tested once across the polls. It starts at 0,
    // so messages that came before this call count too.
    size_t vista = 0;
    return EsperarAte(
        [&] {
            fResto += fProcesso.Ler(20);
            const auto& todas = Mensagens();
            for (; vista < todas.size(); ++vista)
                if (condicao(todas[vista])) {
                    // Copied out because fMensagens can grow later and move its elements.
                    if (achada)
                        *achada = todas[vista];
                    return true;
                }
            return false;
        },
        prazoMs);
}

} // namespace zelq::teste
