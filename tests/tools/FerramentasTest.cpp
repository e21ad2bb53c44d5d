// zelq-sim faz a balança e zelq-ler a lê, como processos de verdade.
#include "app/qt/uFrmMain.h"
#include "device/ZelqDevice.h"
#include "platform/FormatoDeTrafego.h"
#include "platform/Texto.h"
#include "protocol/ZelqBAL.h"
#include "protocol/ZelqBALClass.h"
#include "tests/support/Ambiente.h"
#include "tests/support/Pty.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>

using namespace zelq::teste;

namespace {

// The executables are started by full path, Bin plus "/zelq-sim" or "/zelq-ler", so a copy found
// through PATH cannot be tested by mistake. ZELQ_BIN_DIR comes from the build and carries no
// trailing slash here, since the slash is added at each use.
const QString Bin = ZELQ_BIN_DIR;

// What a finished zelq-ler left behind. out and err hold the raw bytes, so the accented literals
// in the tests match only while the tool writes UTF-8. A test that must see a death by signal runs
// its own QProcess and asks for exitStatus(), which is not kept here.
struct Resultado {
    int saida;
    std::string out, err;
};

// Gives a test its own settings folder and at most one running simulator. Simulador() leaves
// zelq-sim running in sim, and Ler() runs zelq-ler to its end against the port it announced.
// Members are destroyed in reverse order, so amb, declared first, outlives the process that may
// still hold a link inside its folder.
struct Ferramentas : ::testing::Test {
    Ferramentas() {
        auto env = QProcessEnvironment::systemEnvironment();
        // The child processes look for their zelq folder under this path, so ZELQ.INI and the comN
        // links of a test land in amb.Pasta() and not in the settings of whoever runs the tests.
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(amb.Pasta()));
        // Fixes both the language and the encoding: system errors must come out as "No such file
        // or directory" or "Permission denied", and the tools' own accented text as UTF-8, because
        // the tests compare them literally.
        env.insert("LC_ALL", "C.UTF-8");
        ambiente = env;
    }
    // Runs also when an ASSERT leaves a test halfway. Stopping here gives the simulator a SIGTERM
    // and time to tidy up; left to its own destructor, QProcess would kill it outright.
    ~Ferramentas() override { PararSimulador(); }

    // Sobe o simulador e devolve o PORTA= que ele anunciou.
    std::string Simulador(const QStringList& args) {
        // sim holds a single process and QProcess refuses to start while one is running, so a test
        // has to call PararSimulador(), or wait for the end, before calling this again.
        sim.setProcessEnvironment(ambiente);
        sim.start(Bin + "/zelq-sim", args);
        EXPECT_TRUE(sim.waitForStarted());
        // The announcement is also the sign that the port exists. Returning before it would let a
        // reader try to open a pty that is not there yet.
        EXPECT_TRUE(sim.waitForReadyRead(5000));
        const std::string linha = sim.readLine().trimmed().toStdString();
        // rfind(x, 0) can only match at position 0, so comparing the result with 0 means "starts
        // with"; the tests below use the same idiom. EXPECT is used because ASSERT needs a
        // function that returns void.
        EXPECT_EQ(linha.rfind("PORTA=", 0), 0u) << linha;
        return linha.substr(6);
    }
    void PararSimulador() {
        // Makes the call harmless when nothing is running, which is the usual case in the
        // destructor. terminate() sends SIGTERM, and the wait of up to 5 s makes sure that, on a
        // normal return, the link is already removed and sim can be started again.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            sim.waitForFinished(5000);
        }
    }
    Resultado Ler(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(ambiente);
        p.start(Bin + "/zelq-ler", args);
        // Both output channels are collected while waiting, so a long output does not block the
        // child on a full pipe. The 20 s are a ceiling for a stuck process, not an expected
        // duration.
        EXPECT_TRUE(p.waitForFinished(20000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(),
                p.readAllStandardError().toStdString()};
    }

    // Um simulador do modelo no estado dado, lido em JSON e parado em seguida.
    Resultado LerDoSimulador(const char* modelo, const char* estado, const char* peso,
                             const char* leituras) {
        const std::string porta =
            Simulador({"--modelo", modelo, "--estado", estado, "--peso", peso});
        // The 300 ms timeout keeps the silent cases short, since a reading without an answer has
        // to wait it out. The reading finishes before the simulator is stopped, and the stop comes
        // before the return so that the next case of a table can start its own.
        const auto r = Ler({"--modelo", modelo, "--porta", QString::fromStdString(porta),
                            "--timeout", "300", "--json", "--leituras", leituras});
        PararSimulador();
        return r;
    }

    TAmbiente amb;
    QProcessEnvironment ambiente;
    QProcess sim;
};

// O "peso" de cada linha do zelq-ler --json, em ordem.
std::vector<std::string> Pesos(const std::string& saida) {
    std::vector<std::string> pesos;
    // Captures the text up to the first comma and does not convert it:
    // {"peso":12.345,"resposta":... gives "12.345". Comparing text also checks how the number was
    // written, and negative codes such as -9 come out in the same way.
    const QRegularExpression peso(R"re(\{"peso":([^,]+),)re");
    for (auto it = peso.globalMatch(QString::fromStdString(saida)); it.hasNext();)
        pesos.push_back(it.next().captured(1).toStdString());
    return pesos;
}

} // namespace

// Checks the whole JSON object for one reading of a fixed state. The model is given as toledo,
// Toledo and TOLEDO and must come back as "Toledo", so upper and lower case in the option make no
// difference to the result.
TEST_F(Ferramentas, CadaModeloEmCadaEstado) {
    struct Caso {
        const char* modelo;
        const char* estado;
        const char* peso;
        // The object without its last two fields. The resposta field is the raw answer in hex: 02
        // 30 31 32 35 30 03 is "01250" between STX and ETX, read as 1.25. Urano sends text
        // instead, "E PESO: 0.750 kg" with CR LF; a space in place of the E means unstable, and a
        // minus sign after the colon means negative. States without a weight use negative codes:
        // -1 unstable, -2 negative, -9 failure, -10 overload.
        std::string json;
    } casos[] = {
        {"toledo", "estavel", "1.25",
         R"({"peso":1.25,"resposta":"02303132353003","estado":"sbEstavel","status":"Peso Estável.","modelo":"Toledo"})"},
        {"Toledo", "instavel", "1.25",
         R"({"peso":-1,"resposta":"02494949494903","estado":"sbOscilando","status":"Peso Oscilando.","modelo":"Toledo"})"},
        {"TOLEDO", "negativo", "1.25",
         R"({"peso":-2,"resposta":"024e4e4e4e4e03","estado":"sbExtra1","status":"Peso negativo.","modelo":"Toledo"})"},
        {"toledo", "sobrecarga", "1.25",
         R"({"peso":-10,"resposta":"02535353535303","estado":"sbSobrecarga","status":"Sobrecarga de Peso ou Alivio de Plataforma.","modelo":"Toledo"})"},
        {"toledo", "mudo", "1.25",
         R"({"peso":-9,"resposta":"","estado":"sbFalha","status":"Falha ao tentar comunicar-se com a balança.","modelo":"Toledo"})"},
        {"filizola", "estavel", "2.5",
         R"({"peso":2.5,"resposta":"02303235303003","estado":"sbEstavel","status":"Peso Estável.","modelo":"Filizola"})"},
        {"filizola", "sobrecarga", "2.5",
         R"({"peso":-10,"resposta":"02535353535303","estado":"sbSobrecarga","status":"Sobrecarga de Peso ou Alivio de Plataforma.","modelo":"Filizola"})"},
        {"urano", "estavel", "0.75",
         R"({"peso":0.75,"resposta":"45205045534f3a20302e373530206b670d0a","estado":"sbEstavel","status":"Peso Estável.","modelo":"Urano"})"},
        {"urano", "instavel", "0.75",
         R"({"peso":-1,"resposta":"20205045534f3a20302e373530206b670d0a","estado":"sbOscilando","status":"Peso Oscilando.","modelo":"Urano"})"},
        {"urano", "negativo", "0.75",
         R"({"peso":-2,"resposta":"45205045534f3a2d302e373530206b670d0a","estado":"sbExtra1","status":"Peso negativo.","modelo":"Urano"})"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.modelo) + " " + c.estado);
        const auto r = LerDoSimulador(c.modelo, c.estado, c.peso, "1");
        EXPECT_EQ(r.saida, 0) << r.err;
        // A leitura do laço: o número dele e a hora dela fecham o objeto.
        const QRegularExpression fim(
            R"re(,"leitura":1,"lido_em":"\d{4}-\d\d-\d\dT[0-9:.]{12}Z"\}\n$)re");
        // The time varies, so only its shape is checked: twelve characters after the T, as in
        // 12:34:56.789, and then Z. It is an ASSERT because the next line cuts the text at a field
        // that this match proves to be there.
        ASSERT_TRUE(fim.match(QString::fromStdString(r.out)).hasMatch()) << r.out;
        // Cuts the object at its "leitura" field and closes it again with a brace, which leaves
        // exactly the fixed part that the table can spell out.
        EXPECT_EQ(r.out.substr(0, r.out.rfind(R"(,"leitura":)")) + "}", c.json);
    }
}

TEST_F(Ferramentas, ProtocolosDeLinhas) {
    struct Caso {
        const char* modelo;
        const char* estado;
        const char* peso;
        std::string inicio; // o começo do JSON: peso e a resposta guardada variam
    } casos[] = {
        {"toledo2180", "estavel", "12.5", R"({"peso":12.5,)"},
        {"toledo2180", "instavel", "12.5", R"({"peso":-1,)"},
        {"lucastec", "estavel", "0.5", R"({"peso":0.5,)"},
        {"lucastec", "instavel", "0.5", R"({"peso":-1,)"},
        {"lucastec", "negativo", "0.5", R"({"peso":-2,)"},
        {"lucastec", "mudo", "0.5", R"({"peso":-9,)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.modelo) + " " + c.estado);
        // Two readings, to show that the loop goes on after the first, including after a failure
        // such as "mudo". The count of line breaks below proves that both were printed; only the
        // start of the first is compared.
        const auto r = LerDoSimulador(c.modelo, c.estado, c.peso, "2");
        EXPECT_EQ(r.saida, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.inicio, 0), 0u) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
    }
}

TEST_F(Ferramentas, CriaOIniSemMudarPelasOpcoesEUsaOLinkCom) {
    Simulador({"--modelo", "urano", "--peso", "3", "--com", "7"});
    const std::string link = amb.Pasta() + "/zelq/com7";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    const auto r = Ler({"--modelo", "urano", "--porta", "com7"});
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_NE(r.out.find("Leitura 1: 3 kg — Peso Estável. (Urano;"), std::string::npos) << r.out;
    // The run used Urano on com7, yet the new file holds TOLEDO and COM1. Command line options are
    // valid for one run and must not leak into the defaults written to ZELQ.INI.
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\nBPS=9600\nBITS=8\n"
                            "PARIDADE=\nSTOP_BITS=1\n");
    PararSimulador();
    // exists() follows links and would also be false for a link whose target is gone. The
    // create_symlink just below settles it, because it throws if the name is still taken.
    EXPECT_FALSE(std::filesystem::exists(link)); // o simulador tira o link ao sair

    // Um link deixado por um simulador que morreu (o alvo sumiu) é refeito, com um
    // aviso; um que leva a um dispositivo que existe é de outro e é recusado.
    std::filesystem::create_symlink("/dev/pts/999999", link);
    // The stale link must not stop the simulator: Simulador() itself checks that it starts and
    // announces a port. The link is read before the stop, since stopping removes it.
    Simulador({"--com", "7"});
    EXPECT_NE(std::filesystem::read_symlink(link), "/dev/pts/999999");
    PararSimulador();
    // Read after the stop, when everything the process wrote has been collected. The text has to
    // name both the old target and the new one.
    EXPECT_NE(sim.readAllStandardError().toStdString().find(
                  "apontava para /dev/pts/999999, que não existe mais; refeito para /dev/pts/"),
              std::string::npos);
    std::filesystem::create_symlink("/dev/null", link);
    // Started directly and not through Simulador(), which would wait for a PORTA= line that a
    // refused start does not print.
    sim.start(Bin + "/zelq-sim", {"--com", "7"});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_NE(sim.exitCode(), 0);
    EXPECT_NE(sim.readAllStandardError().toStdString().find("já aponta para /dev/null"),
              std::string::npos);
    // A refusal must leave the other owner's link as it was, neither replaced nor removed on the
    // way out.
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/null");
}

// --ini: o arquivo da máquina manda na leitura (modelo e porta dele), os links
// COMn e a lista de portas vêm da pasta dele, e o do usuário nem é criado.
TEST_F(Ferramentas, IniDeOutraPastaComOsLinksAoLado) {
    const std::string maquina = amb.Pasta() + "/etc-zelq";
    std::filesystem::create_directories(maquina);
    // Has only two of the keys. The later search for STOP_BITS=1 therefore shows that the missing
    // ones are added to this file, the one given with --ini.
    GravarArquivo(maquina + "/ZELQ.INI", "[BALANCA]\nMODELO=URANO\nPORTA=COM4\n");
    const std::string porta = Simulador({"--modelo", "urano", "--peso", "3"});
    const std::string pty = "/dev/" + porta.substr(4);
    // The link is made by hand next to the file, since the simulator was started without --com.
    // PORTA=COM4 can be opened only if COM4 is looked up in the folder of the --ini file.
    std::filesystem::create_symlink(pty, maquina + "/com4");
    const auto r = Ler({"--ini", QString::fromStdString(maquina + "/ZELQ.INI")});
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_NE(r.out.find("Leitura 1: 3 kg — Peso Estável. (Urano;"), std::string::npos) << r.out;
    EXPECT_NE(LerArquivo(maquina + "/ZELQ.INI").find("STOP_BITS=1"), std::string::npos);
    const auto portas = Ler({"--ini", QString::fromStdString(maquina + "/ZELQ.INI"), "--portas"});
    EXPECT_EQ(portas.out.rfind("COM4 — " + pty, 0), 0u) << portas.out;
    EXPECT_FALSE(std::filesystem::exists(amb.ArquivoIni()));
}

TEST_F(Ferramentas, MonitorarOuveOModoContinuoERoteiroResponde) {
    const std::string porta = Simulador({"--modelo", "toledo", "--continuo", "100"});
    // At one frame each 100 ms, 800 ms could bring about eight. Only two lines are required, so
    // that a slow machine does not fail the test. The model is not given and comes from the
    // default ZELQ.INI, which is Toledo.
    const auto r = Ler({"--porta", QString::fromStdString(porta), "--monitorar", "800", "--json"});
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_GE(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(r.out.rfind(R"({"peso":1.25,)", 0), 0u) << r.out;
    PararSimulador();

    const std::string roteiro = amb.Pasta() + "/roteiro.txt";
    // The doubled backslashes put the characters \x02 themselves in the file, and zelq-sim turns
    // them into bytes. One line is one answer: IIIII gives -1 and 00500 gives 0.5. With two lines
    // and three readings, the third must be -1 again, so the script starts over at its end.
    GravarArquivo(roteiro, "\\x02IIIII\\x03\n\\x0200500\\x03\n");
    const std::string porta2 = Simulador({"--roteiro", QString::fromStdString(roteiro)});
    const auto r2 = Ler({"--porta", QString::fromStdString(porta2), "--json", "--leituras", "3"});
    EXPECT_EQ(r2.saida, 0) << r2.err;
    const char* esperado[] = {R"({"peso":-1,)", R"({"peso":0.5,)", R"({"peso":-1,)"};
    size_t inicio = 0;
    for (const char* e : esperado) {
        EXPECT_EQ(r2.out.compare(inicio, std::strlen(e), e), 0) << r2.out;
        // Moves to the first character after the line break, so that the next expected start is
        // compared with the next reading.
        inicio = r2.out.find('\n', inicio) + 1;
    }
}

// Separates the two kinds of failure by exit code: 2 for a command line that cannot be used, 1 for
// a port that cannot be read. Several cases with code 2 also name a port that does not exist;
// opening it first would have given code 1, so they prove that the options are checked before the
// port is touched.
TEST_F(Ferramentas, ErrosESaidas) {
    struct Caso {
        QStringList args;
        int saida;
        std::string err; // começo da saída de erro
    } casos[] = {
        {{"--xyz"}, 2, "zelq-ler: opção desconhecida: --xyz"},
        {{"--leituras", "0"}, 2, "zelq-ler: valor inválido para --leituras: 0"},
        {{"--stop", "3"}, 2, "zelq-ler: valor inválido para --stop: 3"},
        {{"--timeout"}, 2, "zelq-ler: falta o valor de --timeout"},
        {{"--timeout", "0"}, 2, "zelq-ler: valor inválido para --timeout: 0"},
        {{"--timeout", "-5"}, 2, "zelq-ler: valor inválido para --timeout: -5"},
        {{"--porta", "\\\\.\\nao-existe-zelq"},
         1,
         "Communication error 2: No such file or directory (/dev/nao-existe-zelq). O dispositivo "
         "não existe."},
        // O que o dispositivo recusaria é erro de uso já na linha de comando.
        {{"--porta", "\\\\.\\nao-existe-zelq", "--bits", "4"},
         2,
         "zelq-ler: valor inválido para --bits: 4 (de 5 a 8)"},
        {{"--bps", "49"}, 2, "zelq-ler: valor inválido para --bps: 49 (de 50 a 4000000)"},
        // Uma linha que não existe, com as opções ou com os bits do ZELQ.INI: erro de uso.
        {{"--porta", "\\\\.\\nao-existe-zelq", "--bits", "5", "--stop", "2"},
         2,
         "zelq-ler: --bits e --stop: 9600 5N2 não existe. Com 5 bits de dados a linha não tem 2 "
         "stop bits"},
        {{"--modelo", "toledo", "--porta", "\\\\.\\null"},
         1,
         "Communication error 25: Inappropriate ioctl for device (/dev/null)\n"},
        // Os cinco modelos nas duas formas, em qualquer caixa; nada além deles.
        {{"--modelo", "toledo 2180", "--porta", "\\\\.\\nao-existe-zelq"},
         1,
         "Communication error 2:"},
        {{"--modelo", "TOLEDO2180", "--porta", "\\\\.\\nao-existe-zelq"},
         1,
         "Communication error 2:"},
        {{"--modelo", "lucastec", "--porta", "\\\\.\\nao-existe-zelq"},
         1,
         "Communication error 2:"},
        {{"--modelo", "Nenhum"},
         2,
         "zelq-ler: modelo desconhecido: \"Nenhum\" (use Filizola, Toledo, Toledo2180, Urano ou "
         "LucasTec)"},
        {{"--modelo", ""}, 2, "zelq-ler: modelo desconhecido: \"\""},
        {{"--modelo", "Tolédo"}, 2, "zelq-ler: modelo desconhecido: \"Tolédo\""},
        {{"--paridade", "par"},
         2,
         "zelq-ler: paridade desconhecida: \"par\" (use Nenhum, Odd, Even, Mark ou Space)"},
        {{"--porta", ""}, 2, "zelq-ler: valor inválido para --porta: \"\""},
        {{"--gravar"}, 2, "zelq-ler: --gravar só vale com --detectar"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = Ler(c.args);
        EXPECT_EQ(r.saida, c.saida);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        // Usage errors also print the help after the message. Port errors are not held to this,
        // since the command line was right and the message already says what failed.
        if (c.saida == 2) {
            EXPECT_NE(r.err.find("Uso: zelq-ler"), std::string::npos);
        }
    }
    // 1,5 stop bit só existe com 5 bits de dados: a recusa diz o que a linha aceita,
    // como erro de uso, antes de tocar a porta.
    TPty pty;
    // Uses a real pty so that the refusal cannot come from a missing port. Without --bits the line
    // has 8 data bits, and 8N1,5 is then a combination the line does not have.
    const auto meio =
        Ler({"--modelo", "toledo", "--porta", QString::fromStdString(pty.Nome()), "--stop", "1.5"});
    EXPECT_EQ(meio.saida, 2);
    EXPECT_EQ(meio.err.rfind("zelq-ler: --bits e --stop: 9600 8N1,5 não existe. A linha só tem 1,5 "
                             "stop bit com 5 bits de dados; com 8 bits use 1 ou 2 stop bits.\n",
                             0),
              0u)
        << meio.err;
    // Nenhuma porta achada é dito, não um silêncio.
    const auto portas = Ler({"--portas"});
    EXPECT_EQ(portas.saida, 0);
    // The ports depend on the machine running the test, so both outcomes are accepted, but only
    // one stream may speak: the notice on the error output when the list is empty, or the list
    // with nothing on the error output.
    if (portas.out.empty()) {
        // (Numa máquina com o brltty, o aviso dele vem na mesma linha.)
        EXPECT_EQ(portas.err.rfind("Nenhuma porta serial encontrada.", 0), 0u) << portas.err;
    } else {
        EXPECT_EQ(portas.err, "");
    }
    const auto ajuda = Ler({"--help"});
    EXPECT_EQ(ajuda.saida, 0);
    EXPECT_EQ(ajuda.out.rfind("Uso: zelq-ler", 0), 0u);

    QProcess usoErrado;
    usoErrado.setProcessEnvironment(ambiente);
    // Both values are valid by themselves; it is the pair that is refused, because overload is not
    // a state the simulator offers for Urano. A separate QProcess is used as no PORTA= line will
    // come.
    usoErrado.start(Bin + "/zelq-sim", {"--modelo", "urano", "--estado", "sobrecarga"});
    ASSERT_TRUE(usoErrado.waitForFinished(5000));
    EXPECT_EQ(usoErrado.exitCode(), 2);
}

// One zelq-ler stays alive while the scale behind COM1 goes away and comes back on another pty. It
// has to report failure in between and then, without a restart, open COM1 again and read the new
// weight.
TEST_F(Ferramentas, LeiturasVoltamQuandoOSimuladorReiniciaNoMesmoCom) {
    // O teste cuida do link COM1: sem ele, COM1 seria /dev/ttyS0, o console daqui.
    const auto ligar = [&](const std::string& porta) {
        amb.LigarCom(1, "/dev/" + porta.substr(4)); // "\\.\pts/N" -> /dev/pts/N
    };
    ligar(Simulador({"--modelo", "toledo", "--peso", "2"}));
    QProcess ler;
    ler.setProcessEnvironment(ambiente);
    // Sixty readings with a short timeout keep the process going through the stop and the restart.
    // The test does not wait for them to end and kills the process once it has seen enough.
    ler.start(Bin + "/zelq-ler", {"--modelo", "toledo", "--porta", "COM1", "--timeout", "200",
                                  "--leituras", "60", "--json"});
    ASSERT_TRUE(ler.waitForReadyRead(10000));
    std::string saida = ler.readAll().toStdString();
    EXPECT_EQ(saida.rfind(R"({"peso":2,)", 0), 0u) << saida;
    PararSimulador(); // o adaptador sai
    // Searches everything gathered so far and not just the latest block, because a read may end in
    // the middle of a line. This works for both waits since neither text can have appeared
    // earlier: sbFalha needs the simulator gone, and 3.5 needs the second one.
    const auto juntarAte = [&](const std::string& trecho) {
        return EsperarAte(
            [&] {
                // Waits at most 50 ms per turn and also lets QProcess take in new data. EsperarAte
                // then repeats the attempt for up to 15 s.
                ler.waitForReadyRead(50);
                saida += ler.readAll().toStdString();
                return saida.find(trecho) != std::string::npos;
            },
            15000);
    };
    ASSERT_TRUE(juntarAte(R"("estado":"sbFalha")")) << saida;
    // The new weight, 3.5 where the first was 2, proves that the reading comes from the second
    // simulator and is not an old value repeated.
    ligar(Simulador({"--modelo", "toledo", "--peso", "3.5"}));
    EXPECT_TRUE(juntarAte(R"({"peso":3.5,)")) << saida;
    ler.kill();
    ler.waitForFinished(5000);
}

// Uma balança que manda um quadro a cada 20 ms: a resposta pode começar na cauda
// de um quadro e trazer vários inteiros; nenhuma leitura falha, em nenhuma pausa.
TEST_F(Ferramentas, BalancaContinuaEPortaComoCaminhoDoLinux) {
    struct Caso {
        const char* modelo;
        const char* peso;
        const char* esperado;
    } casos[] = {
        {"toledo", "12.345", "12.345"},
        {"toledo", "85", "85"},
        {"filizola", "1.25", "1.25"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.modelo) + " " + c.peso);
        const std::string porta =
            Simulador({"--modelo", c.modelo, "--peso", c.peso, "--continuo", "20"});
        // The empty string stands for the adaptive pause, the default. It must not reach the
        // command line, where it would be an empty argument; hence the test on its first character
        // before it is added.
        for (const char* pausa : {"--pausa-fixa", ""}) {
            QStringList args = {"--modelo", c.modelo,
                                "--porta",  QString::fromStdString("/dev/" + porta.substr(4)),
                                "--json",   "--leituras",
                                "15"};
            if (*pausa)
                args << pausa;
            const auto r = Ler(args);
            EXPECT_EQ(r.saida, 0) << r.err;
            // Compares fifteen texts at once, so a missing reading, a -9 or a weight built from
            // parts of two frames fails the test. With "12.345" a lost or shifted digit would
            // show.
            EXPECT_EQ(Pesos(r.out), std::vector<std::string>(15, c.esperado)) << pausa << r.out;
        }
        PararSimulador();
    }
}

namespace {

// A flag TIOCEXCL do pty, vista por quem abre o escravo de novo (o root passa).
int Exclusiva(const std::string& dispositivo) {
    // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process, and
    // O_NONBLOCK keeps the open from waiting.
    const int fd = ::open(dispositivo.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // For an ordinary user, an exclusive terminal refuses the open with EBUSY, and that already is
    // the answer 1. Other errors give -1, which equals neither of the values the test expects.
    if (fd < 0)
        return errno == EBUSY ? 1 : -1;
    // Root gets past the exclusive flag, so it has to be asked for. The value stays -1 if the
    // ioctl fails, which keeps "could not tell" apart from 0, not exclusive.
    int exclusiva = -1;
    ::ioctl(fd, TIOCGEXCL, &exclusiva);
    ::close(fd);
    return exclusiva;
}

} // namespace

TEST_F(Ferramentas, LerInterrompidoDevolveAPortaAosOutros) {
    for (int sinal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sinal);
        const std::string porta = Simulador({"--modelo", "toledo"});
        const std::string dispositivo = "/dev/" + porta.substr(4);
        QProcess ler;
        ler.setProcessEnvironment(ambiente);
        ler.start(Bin + "/zelq-ler", {"--modelo", "toledo", "--porta",
                                      QString::fromStdString(porta), "--leituras", "1000"});
        // The first reading proves that the port is open. A signal sent earlier could arrive
        // before the flag was set, and the last check would then prove nothing.
        ASSERT_TRUE(ler.waitForReadyRead(10000));
        EXPECT_EQ(Exclusiva(dispositivo), 1);
        ::kill(static_cast<pid_t>(ler.processId()), sinal);
        ASSERT_TRUE(ler.waitForFinished(10000));
        EXPECT_EQ(ler.exitStatus(), QProcess::CrashExit); // terminou pelo sinal
        // Checked while the simulator still holds the pty. The flag belongs to the terminal and
        // can outlive the process that set it, so 0 here means that the reader gave it up on its
        // way out.
        EXPECT_EQ(Exclusiva(dispositivo), 0);
        PararSimulador();
    }
}

TEST_F(Ferramentas, SimuladorTerminaQuandoODispositivoSome) {
    TPty pty;
    Simulador({"--modelo", "toledo", "--porta", QString::fromStdString(pty.Nome())});
    // Closing the master is, for whoever holds the other end, like pulling out a USB adapter. The
    // simulator must notice by itself and end with code 1, since no signal is sent to it.
    pty.FecharMestre();
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_NE(sim.readAllStandardError().toStdString().find("foi embora"), std::string::npos);
}

TEST_F(Ferramentas, ArquivoComoPortaNuncaEApagado) {
    const std::string arquivo = amb.Pasta() + "/vendas.csv";
    // The content is compared again at the end: the refusal has to come before the file is
    // truncated or a request byte is written into it.
    GravarArquivo(arquivo, "venda 1\nvenda 2\n");
    const auto r = Ler({"--porta", QString::fromStdString(arquivo)});
    EXPECT_EQ(r.saida, 1);
    EXPECT_NE(r.err.find("não é uma porta serial"), std::string::npos) << r.err;
    EXPECT_EQ(LerArquivo(arquivo), "venda 1\nvenda 2\n");
}

TEST_F(Ferramentas, SemPermissaoDizOGrupoEOComando) {
    // Um usuário sem privilégio contra um pty do root (grupo tty, 0620): EACCES de verdade.
    TPty pty;
    // The reader will run as nobody and still has to get into the settings folder, which belongs
    // to the user running the test.
    std::filesystem::permissions(amb.Pasta(), std::filesystem::perms::all);
    QProcess ler;
    auto env = ambiente;
    ler.setProcessEnvironment(env);
    // setpriv changes user, group and supplementary groups and then becomes zelq-ler, so the exit
    // code and the messages are those of the tool. Clearing the groups matters: membership of the
    // device's group would give access.
    ler.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", Bin + "/zelq-ler",
                          "--porta", QString::fromStdString(pty.Nome())});
    ASSERT_TRUE(ler.waitForFinished(20000));
    const std::string err = ler.readAllStandardError().toStdString();
    // setpriv puts its own name in front of its complaints. Finding it means that the change of
    // user failed, for instance without root, and that zelq-ler did not run.
    if (err.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "sem setpriv que troque de usuário aqui: " << err;
    EXPECT_EQ(ler.exitCode(), 1);
    EXPECT_EQ(err.rfind("Communication error 13: Permission denied (" + pty.Dispositivo() + ")", 0),
              0u)
        << err;
    // O grupo vem do próprio dispositivo (tty na maioria das máquinas).
    struct stat st {};
    ASSERT_EQ(::stat(pty.Dispositivo().c_str(), &st), 0);
    const group* g = ::getgrgid(st.st_gid);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(err.find("sudo usermod -aG " + std::string(g->gr_name) + " $USER"), std::string::npos)
        << err;
}

TEST_F(Ferramentas, PortasListaOsLinksEmJsonComAsChavesNaOrdem) {
    TPty pty;
    amb.LigarCom(3, pty.Dispositivo());
    const auto r = Ler({"--portas", "--json"});
    EXPECT_EQ(r.saida, 0);
    // Spelled out as one string so that the order of the keys is checked too. A link has no USB
    // data, but its keys are still present, with empty values. Only the start of the output is
    // compared, because ports of the machine may follow.
    const std::string esperado = R"({"porta":"COM3","dispositivo":")" + pty.Dispositivo() +
                                 R"(","descricao":"link )" + amb.Pasta() + "/zelq/com3 → " +
                                 pty.Dispositivo() +
                                 R"(","fabricante":"","serie":"","vid":"","pid":""})" + "\n";
    EXPECT_EQ(r.out.rfind(esperado, 0), 0u) << r.out;
    const auto legivel = Ler({"--portas"});
    EXPECT_EQ(legivel.saida, 0);
    EXPECT_EQ(legivel.out.rfind("COM3 — " + pty.Dispositivo(), 0), 0u) << legivel.out;
}

TEST_F(Ferramentas, DetectaCadaModeloEmCadaVelocidadeEGrava) {
    struct Caso {
        const char* modelo;
        const char* bps;
        const char* esperado; // começo do JSON
    } casos[] = {
        {"toledo", "9600",
         R"("modelo":"Toledo","bps":9600,"bits":8,"paridade":"Nenhum","stop":1,"peso":1.25,)"},
        {"toledo", "2400", R"("modelo":"Toledo","bps":2400,)"},
        {"filizola", "4800", R"("modelo":"Toledo","bps":4800,)"}, // lê igual: a Toledo vem antes
        {"urano", "19200", R"("modelo":"Urano","bps":19200,)"},
        {"urano", "4800", R"("modelo":"Urano","bps":4800,)"},
        {"lucastec", "2400", R"("modelo":"LucasTec","bps":2400,)"},
        {"lucastec", "9600", R"("modelo":"LucasTec","bps":9600,)"},
        {"toledo2180", "4800", R"("modelo":"Toledo 2180","bps":4800,)"},
        {"toledo2180", "19200", R"("modelo":"Toledo 2180","bps":19200,)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.modelo) + " " + c.bps);
        const std::string porta = Simulador({"--modelo", c.modelo, "--bps", c.bps});
        // Neither the model nor the speed is passed on, so both have to be found by trying. The
        // port is named to keep the search on the simulator.
        const auto r = Ler({"--detectar", "--porta", QString::fromStdString(porta), "--json"});
        PararSimulador();
        EXPECT_EQ(r.saida, 0) << r.err;
        EXPECT_NE(r.out.find(c.esperado), std::string::npos) << r.out;
    }
    // --gravar: o ZELQ.INI passa a ler a balança achada, sem opção nenhuma.
    const std::string porta = Simulador({"--modelo", "urano", "--bps", "4800", "--peso", "0.75"});
    const auto achou = Ler({"--detectar", "--porta", QString::fromStdString(porta), "--gravar"});
    EXPECT_EQ(achou.saida, 0) << achou.err;
    EXPECT_NE(amb.LerIni().find("MODELO=URANO\n"), std::string::npos) << amb.LerIni();
    EXPECT_NE(amb.LerIni().find("BPS=4800\n"), std::string::npos) << amb.LerIni();
    // With no options, model, speed and port all come from ZELQ.INI. Reading 0.75 shows that
    // --gravar stored the port as well, since the default COM1 is not the simulator's pty.
    const auto lido = Ler({"--json"});
    EXPECT_EQ(lido.out.rfind(R"({"peso":0.75,)", 0), 0u) << lido.out << lido.err;
    // E a janela (neste processo, com o mesmo ZELQ.INI) lê a balança achada.
    zelq::TFMain janela;
    janela.cmbInterface->setCurrentText("Serial");
    QTest::mouseClick(janela.btDefinir, Qt::LeftButton);
    QTest::mouseClick(janela.btAtivar, Qt::LeftButton);
    // The window reads in its own time, so the text is polled. 0.75 kg is shown with two whole
    // digits, a comma and three decimals: 00,750.
    EXPECT_TRUE(EsperarAte([&] { return janela.Panel1->text() == "00,750"; }))
        << janela.Panel1->text().toStdString();
    QTest::mouseClick(janela.Button1, Qt::LeftButton);
}

TEST_F(Ferramentas, PortaMudaNaoAchaNadaERespostaNaVelocidadeErradaEEmbaralhada) {
    // A port that opens but does not answer must end the search with code 1 and an empty standard
    // output, so that a script cannot take a guess for a result.
    const std::string muda = Simulador({"--estado", "mudo"});
    const auto nada = Ler({"--detectar", "--porta", QString::fromStdString(muda)});
    PararSimulador();
    EXPECT_EQ(nada.saida, 1);
    EXPECT_EQ(nada.out, "");
    const std::string porta = Simulador({"--modelo", "toledo", "--bps", "4800"});
    // A pty carries bytes whatever speed the two ends set, so it is the simulator that garbles the
    // answer when the reader's 9600 differs from its own 4800. The second run, at 4800, shows that
    // nothing but the speed was wrong.
    const auto errada = Ler({"--porta", QString::fromStdString(porta), "--bps", "9600", "--json"});
    const auto certa = Ler({"--porta", QString::fromStdString(porta), "--bps", "4800", "--json"});
    EXPECT_EQ(errada.out.find("02303132353003"), std::string::npos) << errada.out;
    EXPECT_NE(certa.out.find("02303132353003"), std::string::npos) << certa.out;
    // O embaralhado nunca é 0 kg estável: é falha, e a saída legível diz o que conferir.
    EXPECT_EQ(errada.out.rfind(R"({"peso":-9,)", 0), 0u) << errada.out;
    EXPECT_NE(errada.out.find(R"("estado":"sbFalha")"), std::string::npos) << errada.out;
    EXPECT_EQ(errada.out.find("ilegível"), std::string::npos) << errada.out; // JSON como era
    // The same failure without --json. The hint about speed, bits and parity is meant for people
    // and appears here only; the JSON above must not contain it.
    const auto legivel = Ler({"--porta", QString::fromStdString(porta), "--bps", "9600"});
    EXPECT_NE(legivel.out.find("Falha ao tentar comunicar-se com a balança. (Toledo; resposta: "),
              std::string::npos)
        << legivel.out;
    EXPECT_NE(legivel.out.find(") — resposta ilegível: confira velocidade, bits de dados e "
                               "paridade (zelq-ler --detectar)\n"),
              std::string::npos)
        << legivel.out;
}

// O console do sistema (um pty no papel dele) nunca é aberto: nem pelo zelq-ler,
// nem pela detecção, nem pelo zelq-sim; nenhum byte chega a ele.
TEST_F(Ferramentas, ConsoleDoSistemaNuncaEAberto) {
    TPty pty;
    // Gives the pty the role of system console for the child processes started below, so the test
    // needs no real console. It is set before they start because each one receives a copy of the
    // environment.
    ambiente.insert("ZELQ_CONSOLES_EXTRAS", QString::fromStdString(pty.Dispositivo()));
    const QString nome = QString::fromStdString(pty.Nome());
    for (const QStringList& args : {QStringList{"--modelo", "toledo", "--porta", nome},
                                    QStringList{"--detectar", "--porta", nome}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = Ler(args);
        EXPECT_EQ(r.saida, 1);
        EXPECT_NE(r.err.find("Device or resource busy (" + pty.Dispositivo() +
                             "). Esta porta é o console do sistema"),
                  std::string::npos)
            << r.err;
    }
    QProcess simulador;
    simulador.setProcessEnvironment(ambiente);
    simulador.start(Bin + "/zelq-sim", {"--porta", nome});
    ASSERT_TRUE(simulador.waitForFinished(5000));
    EXPECT_EQ(simulador.exitCode(), 1);
    EXPECT_NE(simulador.readAllStandardError().toStdString().find("console do sistema"),
              std::string::npos);
    // Asked from the master side after the three processes have ended: a single request byte from
    // a reader, or an answer from the simulator, would show up here.
    EXPECT_EQ(pty.LerAteSilencio(100), "");
}

TEST_F(Ferramentas, SimuladorSoFazBalancaNumTerminalComRoteiroPequeno) {
    const std::string arquivo = amb.Pasta() + "/balanca.bin";
    // 0x05 is ENQ, the byte with which a reader asks for the weight. If the simulator took the
    // file for a port, it would find a request and could write its answer there; the comparison
    // after the loop shows that it did not.
    GravarArquivo(arquivo, std::string(1, '\x05'));
    const std::string grande = amb.Pasta() + "/grande.txt";
    // 1024 * 1024 + 1 is 1,048,577 bytes, one more than 1 MiB, so the limit is tested at its very
    // edge.
    GravarArquivo(grande, std::string(1024 * 1024 + 1, 'x'));
    struct Caso {
        QStringList args;
        std::string erro;
    } casos[] = {
        {{"--porta", QString::fromStdString(arquivo)}, "não é um dispositivo de terminal"},
        {{"--roteiro", "/dev/zero"}, "não é um arquivo comum"},
        {{"--roteiro", QString::fromStdString(amb.Pasta())}, "não é um arquivo comum"},
        {{"--roteiro", QString::fromStdString(grande)}, "passa de 1 MiB"},
        {{"--roteiro", QString::fromStdString(amb.Pasta() + "/nao-existe")},
         "não foi possível ler o roteiro"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess simulador;
        simulador.setProcessEnvironment(ambiente);
        simulador.start(Bin + "/zelq-sim", c.args);
        ASSERT_TRUE(simulador.waitForFinished(5000));
        EXPECT_EQ(simulador.exitCode(), 1);
        const std::string err = simulador.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.erro), std::string::npos) << err;
    }
    EXPECT_EQ(LerArquivo(arquivo), std::string(1, '\x05'));
    // SIGINT e SIGTERM terminam o simulador, também no meio de um roteiro.
    const std::string roteiro = amb.Pasta() + "/roteiro.txt";
    GravarArquivo(roteiro, "\\x0201250\\x03\n");
    for (int sinal : {SIGINT, SIGTERM}) {
        // A frame each 5 ms makes it likely that the signal falls in the middle of the script.
        // Since Simulador() returns after the announcement, the process is known to be running.
        Simulador({"--roteiro", QString::fromStdString(roteiro), "--continuo", "5"});
        ::kill(static_cast<pid_t>(sim.processId()), sinal);
        ASSERT_TRUE(sim.waitForFinished(5000));
        // Unlike zelq-ler, which dies by the signal, the simulator treats it as a request to stop
        // and returns 0.
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(sim.exitCode(), 0);
    }
}

// ZELQ.INI com um valor que não se lê e sem poder gravar as chaves que faltam:
// o zelq-ler diz cada coisa uma vez na saída de erro, lê com o padrão e deixa o
// arquivo como estava.
TEST_F(Ferramentas, IniComValorQueNaoSeLeESomenteLeituraAindaLe) {
    const std::string porta = Simulador({"--modelo", "toledo"});
    const std::string conteudo =
        "[BALANCA]\nMODELO=TOLEDO\nPORTA=" + porta + "\nBPS=9600 ; balança nova\n";
    amb.GravarIni(conteudo);
    // Leaves the owner with read permission and nothing else. The file has no BITS, PARIDADE or
    // STOP_BITS, so the tool has a reason to write to it and runs into the refusal.
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    const auto r = Ler({"--json"});
    EXPECT_EQ(r.saida, 0) << r.err;
    EXPECT_EQ(r.out.rfind(R"({"peso":1.25,)", 0), 0u) << r.out;
    // Compares the whole error output, so a repeated warning or an extra line fails. The speed
    // falls back to 9600 because the text after the number makes the entire value unreadable; the
    // 9600 at its start is not picked out.
    EXPECT_EQ(r.err, "zelq-ler: " + amb.ArquivoIni() +
                         ": BPS=\"9600 ; balança nova\" não se lê como valor; esta execução usa "
                         "9600 e o arquivo fica como está.\n"
                         "zelq-ler: Unable to write to " +
                         amb.ArquivoIni() +
                         ": Permission denied (as chaves que faltam não foram acrescentadas; a "
                         "leitura segue com os padrões)\n");
    EXPECT_EQ(amb.LerIni(), conteudo);
    // Só a gravação explícita é erro.
    const auto gravar = Ler({"--detectar", "--porta", QString::fromStdString(porta), "--gravar"});
    // Here the write was asked for, so the same refusal that was a warning above decides the exit
    // code.
    EXPECT_EQ(gravar.saida, 1);
    EXPECT_NE(gravar.err.find("Unable to write to " + amb.ArquivoIni()), std::string::npos)
        << gravar.err;
    EXPECT_EQ(amb.LerIni(), conteudo);
}

// zelq-ler --trafego grava a captura enquanto lê: o cabeçalho, o ENQ, a resposta e
// os eventos da porta, no formato que se lê de volta.
TEST_F(Ferramentas, TrafegoDeUmaLeituraNoFormato) {
    // A resposta numa linha só da captura: de uma vez, não no tempo da linha.
    const std::string porta = Simulador({"--modelo", "toledo", "--instantaneo"});
    const std::string arquivo = amb.Pasta() + "/captura.txt";
    const auto r = Ler({"--modelo", "toledo", "--porta", QString::fromStdString(porta), "--trafego",
                        QString::fromStdString(arquivo)});
    EXPECT_EQ(r.saida, 0) << r.err;
    const std::string texto = LerArquivo(arquivo);
    EXPECT_EQ(texto.rfind("# zelq-trafego 1\n# porta=" + porta + " dispositivo=/dev/" +
                              porta.substr(4) + " modelo=Toledo linha=9600 8N1 inicio=",
                          0),
              0u)
        << texto;
    std::vector<std::string> vistos;
    // Turns each parsed entry into direction, space and data, so the request is "> " followed by
    // byte 05. Going through LerTrafego also proves that the file can be read back.
    for (const auto& l : zelq::LerTrafego(texto))
        vistos.push_back(static_cast<char>(l.sentido) + std::string(" ") + l.dados);
    // Looks for the entries without demanding an order or excluding others. The answer's literal
    // is split after \x02 because the digits of 01250 would otherwise be taken as part of the hex
    // escape.
    for (const std::string& esperado :
         {"= aberta /dev/" + porta.substr(4), std::string("= linha 9600 8N1"),
          std::string("= purga"), std::string("> \x05"),
          std::string("< \x02"
                      "01250\x03"),
          std::string("= fechada")})
        EXPECT_NE(std::find(vistos.begin(), vistos.end(), esperado), vistos.end())
            << esperado << "\n"
            << texto;
    // The line as written: hex bytes first, then the same bytes as text between bars, with a dot
    // for each control character, here STX and ETX.
    EXPECT_NE(texto.find(" < 02 30 31 32 35 30 03  |.01250.|\n"), std::string::npos) << texto;
    // Para a saída de erro, com "-".
    const auto erro =
        Ler({"--modelo", "toledo", "--porta", QString::fromStdString(porta), "--trafego", "-"});
    EXPECT_EQ(erro.err.rfind("# zelq-trafego 1\n", 0), 0u) << erro.err;
    // Um arquivo que não se cria para antes de ler, dizendo por quê.
    const std::string semPasta = amb.Pasta() + "/nao/existe.txt";
    // The folder "nao" does not exist, so the capture cannot be created. The run must stop with
    // code 1 rather than read without recording.
    const auto recusado = Ler({"--modelo", "toledo", "--porta", QString::fromStdString(porta),
                               "--trafego", QString::fromStdString(semPasta)});
    EXPECT_EQ(recusado.saida, 1);
    EXPECT_NE(
        recusado.err.find("não foi possível criar " + semPasta + ": No such file or directory"),
        std::string::npos)
        << recusado.err;
}

// Uma balança que se comporta mal (quadro cortado e terminado depois, ruído,
// estados), capturada e reproduzida pelo zelq-sim --reproduzir: as mesmas leituras.
TEST_F(Ferramentas, CapturaReproduzidaDaAsMesmasLeituras) {
    const std::string roteiro = amb.Pasta() + "/roteiro.txt";
    // Eight lines for eight readings. The third stops after "01" and the fourth brings "250" and
    // the ETX, so a frame is spread over two answers; the sixth is noise with no frame in it, and
    // the last holds two whole frames.
    GravarArquivo(roteiro, "\\x0201250\\x03\n"
                           "\\x02IIIII\\x03\n"
                           "\\x0201\n"
                           "250\\x03\n"
                           "\\x02 NNN\\x03\n"
                           "\\xd8\\xea\\xe8\n"
                           "\\x02SSSSS\\x03\n"
                           "\\x0200750\\x03\\x0200800\\x03\n");
    const std::string captura = amb.Pasta() + "/captura.txt";
    // A pausa fixa junta os dois quadros da última resposta nas duas corridas; a
    // adaptativa acabaria no primeiro ou no segundo conforme a carga da máquina.
    const QStringList leitura = {"--modelo", "toledo",     "--timeout", "300",
                                 "--json",   "--leituras", "8",         "--pausa-fixa"};
    std::string porta = Simulador({"--roteiro", QString::fromStdString(roteiro)});
    // The capture is recorded during the first run. Both runs share the options in leitura, so a
    // difference in the weights can only come from the replay.
    const auto original = Ler(QStringList{"--porta", QString::fromStdString(porta), "--trafego",
                                          QString::fromStdString(captura)} +
                              leitura);
    PararSimulador();
    ASSERT_EQ(original.saida, 0) << original.err;
    const auto pesos = Pesos(original.out);
    ASSERT_EQ(pesos.size(), 8u) << original.out;
    // Nem tudo é igual: a captura tem do que ser a prova.
    EXPECT_NE(std::find(pesos.begin(), pesos.end(), "-1"), pesos.end()) << original.out;
    // Requires at least one unstable reading and one failure. If every weight were equal, a replay
    // that ignored the capture could pass the comparison below.
    EXPECT_NE(std::find(pesos.begin(), pesos.end(), "-9"), pesos.end()) << original.out;

    porta = Simulador({"--reproduzir", QString::fromStdString(captura)});
    const auto reproduzida = Ler(QStringList{"--porta", QString::fromStdString(porta)} + leitura);
    ASSERT_EQ(reproduzida.saida, 0) << reproduzida.err;
    EXPECT_EQ(Pesos(reproduzida.out), pesos) << reproduzida.out << "\n" << LerArquivo(captura);
}

TEST_F(Ferramentas, ReproduzirRecusaOQueNaoEUmaCaptura) {
    const std::string errada = amb.Pasta() + "/errada.txt";
    struct Caso {
        std::string conteudo, erro;
    } casos[] = {
        {"0.000 > 05  |.|\n", "linha 1: não começa com \"# zelq-trafego 1\""},
        {"# zelq-trafego 1\n0.000 > 05  |.|\n0.2 < 02  |.|\n",
         "linha 3: linha de dados malformada"},
        {"# zelq-trafego 1\n0.000 = purga\n", "não tem nenhum pedido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.conteudo);
        GravarArquivo(errada, c.conteudo);
        QProcess simulador;
        simulador.setProcessEnvironment(ambiente);
        simulador.start(Bin + "/zelq-sim", {"--reproduzir", QString::fromStdString(errada)});
        ASSERT_TRUE(simulador.waitForFinished(5000));
        EXPECT_EQ(simulador.exitCode(), 1);
        const std::string err = simulador.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.erro), std::string::npos) << err;
        // The message must also name the file, so that the line number in it can be used.
        EXPECT_NE(err.find(errada), std::string::npos) << err;
    }
}

// A pausa adaptativa contra o simulador no tempo da linha: a leitura acaba logo
// depois da resposta; a fixa, a Urano e um quadro que não termina esperam os
// 200 ms. Os quadros de uma vez (--instantaneo) conferem que nada é cortado.
TEST_F(Ferramentas, PausaAdaptativaContraOSimulador) {
    using namespace zelq;
    const std::string cortado = amb.Pasta() + "/cortado.txt";
    // Has a start byte but no end, so the reader cannot know that the answer is over. It has to
    // wait the full pause and then report PesoFalha instead of making a weight out of "012".
    GravarArquivo(cortado, "\\x02012\n");
    const std::string longo = amb.Pasta() + "/longo.txt";
    // A longer format that ends in CR and has another CR in the middle. 001250 must be read as
    // 12.5.
    GravarArquivo(longo, "\\x02a001250\\rxxxxxxxxxxx\\r\n");
    const std::string dois = amb.Pasta() + "/dois.txt";
    // Two frames in one block, 01250 and 01300. The table expects 1.3, so the last complete frame
    // counts and the quick end of the reading must not cut it off.
    GravarArquivo(dois, "\\x0201250\\x03\\x0201300\\x03\n");
    using P = TPausaDoPedido;
    using M = TZelqBALModelo;
    struct Caso {
        const char* nome;
        QStringList simulador;
        M modelo;
        int bps;
        P pausa;
        double peso;
        // true demands less than 150 ms and false at least 200. The space between keeps delays of
        // the machine from blurring the two. The slowest quick case still fits: seven bytes of ten
        // bits at 2400 take about 29 ms, plus the 20 ms of --atraso.
        bool rapida; // bem antes dos 200 ms
    };
    const std::vector<Caso> casos = {
        {"Toledo", {"--modelo", "toledo"}, M::balToledo, 9600, P::Adaptativa, 1.25, true},
        {"Filizola",
         {"--modelo", "filizola", "--peso", "2.5"},
         M::balFilizola,
         9600,
         P::Adaptativa,
         2.5,
         true},
        {"Toledo a 2400 com atraso",
         {"--modelo", "toledo", "--bps", "2400", "--atraso", "20"},
         M::balToledo,
         2400,
         P::Adaptativa,
         1.25,
         true},
        {"Toledo na fixa", {"--modelo", "toledo"}, M::balToledo, 9600, P::Fixa, 1.25, false},
        {"Urano fica na fixa",
         {"--modelo", "urano"},
         M::balUrano,
         9600,
         P::Adaptativa,
         1.25,
         false},
        {"quadro que não termina",
         {"--roteiro", QString::fromStdString(cortado)},
         M::balToledo,
         9600,
         P::Adaptativa,
         PesoFalha,
         false},
        {"longa com status CR",
         {"--roteiro", QString::fromStdString(longo), "--instantaneo"},
         M::balToledo,
         9600,
         P::Adaptativa,
         12.5,
         true},
        {"dois quadros colados",
         {"--roteiro", QString::fromStdString(dois), "--instantaneo"},
         M::balToledo,
         9600,
         P::Adaptativa,
         1.3,
         true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The speed goes to the simulator and to the reader from the same field; if they differed,
        // the answer would be garbled. In the 2400 case the option appears twice, with the same
        // value.
        const std::string porta =
            Simulador(c.simulador + QStringList{"--bps", QString::number(c.bps)});
        // TZelqBAL is used directly in this process and not through zelq-ler, because starting a
        // program would swamp the milliseconds being measured. Model, port, speed and pause are
        // set before Ativar() opens the port.
        TZelqBAL bal(nullptr);
        bal.SetModelo(c.modelo);
        bal.SetPorta(porta);
        bal.Device()->SetBaud(c.bps);
        bal.SetPausaDoPedido(c.pausa);
        bal.Ativar();
        bal.LePeso(300); // a primeira abre caminho; mede-se a segunda
        const auto inicio = std::chrono::steady_clock::now();
        const double peso = bal.LePeso(300);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - inicio)
                            .count();
        bal.Desativar();
        PararSimulador();
        // Compared without tolerance: the weight must be the very double that the literal gives,
        // and PesoFalha is matched in the same way. The time is judged apart, so a quick but wrong
        // reading still fails.
        EXPECT_EQ(peso, c.peso) << BytesEmHex(bal.UltimaResposta(), " ");
        if (c.rapida)
            EXPECT_LT(ms, 150);
        else
            EXPECT_GE(ms, 200);
    }
}
