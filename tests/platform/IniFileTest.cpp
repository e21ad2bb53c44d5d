/*
 * Checks how TIniFile finds, reads and rewrites its file, mostly by preparing exact bytes in a
 * temporary configuration folder, performing one operation and comparing the bytes left on disk.
 * An object reads the file when it is constructed, and a write reads it again under a lock before
 * changing it, so several objects or programs can work on the same file. The failure tests compare
 * the full error text and then confirm that the old content is still there.
 */
#include "platform/IniFile.h"
#include "platform/Erros.h"
#include "platform/Texto.h"
#include "tests/support/Ambiente.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

using namespace zelq;
using namespace zelq::teste;

TEST(IniFile, NomeSimplesMoraNaPastaDeConfiguracaoEACriaNaPrimeiraGravacao) {
    TAmbiente amb;
    TIniFile ini("ZELQ.INI");
    // A name without a folder resolves to the configuration folder.
    EXPECT_EQ(ini.FileName(), amb.ArquivoIni());
    EXPECT_EQ(ini.ReadString("BALANCA", "MODELO", "padrao"), "padrao");
    // Opening and reading a missing file must leave no trace; only the write below creates it.
    EXPECT_FALSE(std::filesystem::exists(amb.ArquivoIni()));
    ini.WriteString("BALANCA", "MODELO", "TOLEDO");
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\n");
}

TEST(IniFile, CaixaOrdemELinhasAlheiasPreservadas) {
    TAmbiente amb;
    amb.GravarIni(
        "; comentário do operador\n[Outra]\nchave=1\n\n[balanca]\nporta=COM3\nBPS=4800\n");
    TIniFile ini("ZELQ.INI");
    // Section and key are found regardless of case, so BALANCA and PORTA match [balanca] and
    // porta.
    EXPECT_EQ(ini.ReadString("BALANCA", "PORTA", ""), "COM3");
    ini.WriteInteger("Balanca", "bps", 9600);
    const std::string conteudo = amb.LerIni();
    EXPECT_NE(conteudo.find("; comentário do operador"), std::string::npos);
    EXPECT_NE(conteudo.find("[Outra]\nchave=1"), std::string::npos);
    // The value changes but the key keeps the spelling it had in the file, BPS, not the bps passed
    // by the caller.
    EXPECT_NE(conteudo.find("porta=COM3\nBPS=9600"), std::string::npos);
}

TEST(IniFile, ArquivosMalformadosLemSemQuebrar) {
    TAmbiente amb;
    // Covers lines without an equals sign, a byte order mark with CRLF, a repeated key, a key
    // before any section and a value of 5000 characters, of which 2047 are returned.
    struct Caso {
        std::string conteudo;
        std::string porta;
    } casos[] = {
        {"lixo sem igual\n[BALANCA]\n???\nPORTA=COM2\n", "COM2"},
        {"\xEF\xBB\xBF[BALANCA]\r\nPORTA=COM4\r\n", "COM4"},
        {"[BALANCA]\nPORTA=COM5\nPORTA=COM6\n", "COM5"}, // duplicada: a primeira vale
        {"PORTA=COM7\n", "padrao"},                      // sem seção
        {"[BALANCA]\nPORTA=" + std::string(5000, 'x') + "\n", std::string(2047, 'x')},
    };
    for (const auto& c : casos) {
        amb.GravarIni(c.conteudo);
        TIniFile ini("ZELQ.INI");
        EXPECT_EQ(ini.ReadString("BALANCA", "PORTA", "padrao"), c.porta);
        ini.WriteString("BALANCA", "BITS", "8"); // regrava sem quebrar
    }
}

TEST(IniFile, InteirosENumeros) {
    TAmbiente amb(',');
    // Only a and c hold usable integers. Text, an empty value and a number beyond 32 bits all give
    // the caller's default instead of an error or a cut-off number.
    amb.GravarIni("[S]\na=0x2580\nb=abc\nc=-12\nd=\ne=1,5\nf=1.5\ng=99999999999\n");
    TIniFile ini("ZELQ.INI");
    EXPECT_EQ(ini.ReadInteger("S", "a", 1), 9600);
    EXPECT_EQ(ini.ReadInteger("S", "b", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "c", 1), -12);
    EXPECT_EQ(ini.ReadInteger("S", "d", 1), 1);
    EXPECT_EQ(ini.ReadInteger("S", "g", 1), 1);
    EXPECT_EQ(ini.ReadFloat("S", "e", 1), 1.5);
    EXPECT_EQ(ini.ReadFloat("S", "f", 1), 1); // ponto não é o separador aqui
    EXPECT_EQ(ini.ReadFloat("S", "d", 2), 2);
    // Written with the current separator, a comma here, so that ReadFloat can read it back under
    // the same setting.
    ini.WriteFloat("S", "h", 1.5);
    EXPECT_EQ(ini.ReadString("S", "h", ""), "1,5");
}

TEST(IniFile, FalhaAoGravarAvisaEMantemOArquivo) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=URANO\n");
    // Read-only for owner and group, so the constructor can still load the file and only the write
    // fails.
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read);
    TIniFile ini("ZELQ.INI");
    try {
        ini.WriteString("BALANCA", "MODELO", "TOLEDO");
        // Reached only if the write raised nothing, which would also be a failure.
        FAIL();
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to write to " + amb.ArquivoIni() + ": Permission denied");
    }
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=URANO\n");

    // A pasta de configuração ocupada por um arquivo: não há onde gravar.
    TPastaTemporaria outra;
    // The configuration base now points to a folder where zelq is a regular file, so the path
    // below it cannot be opened.
    setenv("XDG_CONFIG_HOME", outra.Caminho().c_str(), 1);
    GravarArquivo(outra.Caminho() + "/zelq", "não é pasta");
    // Here the constructor itself throws: a path that is not a folder is an error, not the same as
    // a file that does not exist yet.
    EXPECT_EQ(MensagemDoErro([] { TIniFile bloqueado("ZELQ.INI"); }),
              "Unable to read " + outra.Caminho() + "/zelq/ZELQ.INI: Not a directory");
}

TEST(IniFile, GravarMudaSoOValorEGuardaCadaOutroByte) {
    // Each row gives the bytes before, the writes made in BALANCA and the exact bytes after, so a
    // change in spacing, line endings or key case fails. The row with a NUL passes an explicit
    // length, because std::string would otherwise stop at it. In the row with an unclosed bracket
    // the key is written twice, to show that the second write finds the section created by the
    // first.
    struct Caso {
        const char* nome;
        std::string antes;
        std::vector<std::pair<std::string, std::string>> gravacoes; // chave, valor em BALANCA
        std::string depois;
    } casos[] = {
        {"arquivo novo", "", {{"MODELO", "TOLEDO"}}, "[BALANCA]\nMODELO=TOLEDO\n"},
        {"espaços em volta do igual e depois do valor",
         "[BALANCA]\nBPS = 4800  \n",
         {{"BPS", "9600"}},
         "[BALANCA]\nBPS = 9600  \n"},
        {"caixa e recuo ficam",
         "[balanca]\n  bps=4800\n",
         {{"BPS", "9600"}},
         "[balanca]\n  bps=9600\n"},
        {"CRLF fica e a linha nova também o usa",
         "[BALANCA]\r\nBPS=4800\r\n",
         {{"BPS", "9600"}, {"BITS", "8"}},
         "[BALANCA]\r\nBPS=9600\r\nBITS=8\r\n"},
        {"chave nova depois da última chave; linha sem igual e comentário ficam",
         "; do operador\n[BALANCA]\nBPS=1\nlixo sem igual\n\n; fim\n",
         {{"BITS", "8"}},
         "; do operador\n[BALANCA]\nBPS=1\nBITS=8\nlixo sem igual\n\n; fim\n"},
        {"NUL e bytes de controle",
         std::string("[BALANCA]\nBPS=1\n\0lixo\x01\n[OUTRA]\nX=1\n", 31),
         {{"BPS", "2"}},
         std::string("[BALANCA]\nBPS=2\n\0lixo\x01\n[OUTRA]\nX=1\n", 31)},
        {"colchete sem par não é seção",
         "[BALANCA\nBPS=1\n",
         {{"BPS", "2"}, {"BPS", "2"}},
         "[BALANCA\nBPS=1\n[BALANCA]\nBPS=2\n"},
        {"seção duplicada: só a primeira",
         "[BALANCA]\nBPS=1\n[X]\nA=1\n[balanca]\nBITS=7\n",
         {{"BITS", "8"}},
         "[BALANCA]\nBPS=1\nBITS=8\n[X]\nA=1\n[balanca]\nBITS=7\n"},
        {"chave duplicada: só a primeira",
         "[BALANCA]\nK=1\nK=2\n",
         {{"K", "3"}},
         "[BALANCA]\nK=3\nK=2\n"},
        {"sem fim de linha no fim continua sem",
         "[BALANCA]\nBPS=1",
         {{"BITS", "8"}},
         "[BALANCA]\nBPS=1\nBITS=8"},
        {"seção nova no fim", "[OUTRA]\nA=1\n", {{"BPS", "2"}}, "[OUTRA]\nA=1\n[BALANCA]\nBPS=2\n"},
        {"seção sem chaves", "[BALANCA]\n; nada\n", {{"BPS", "2"}}, "[BALANCA]\nBPS=2\n; nada\n"},
        {"valor vazio",
         "[BALANCA]\nK=\nL = \n",
         {{"K", "x"}, {"L", "y"}},
         "[BALANCA]\nK=x\nL = y\n"},
        {"BOM antes da seção",
         "\xEF\xBB\xBF[BALANCA]\nK=1\n",
         {{"K", "2"}},
         "\xEF\xBB\xBF[BALANCA]\nK=2\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TAmbiente amb;
        // An empty starting text means no file at all, not an empty one.
        if (!c.antes.empty())
            amb.GravarIni(c.antes);
        for (const auto& [chave, valor] : c.gravacoes) {
            // A new object for each write starts from what is on disk, not from the memory of the
            // previous write.
            TIniFile ini("ZELQ.INI");
            ini.WriteString("BALANCA", chave, valor);
            // Read back through another object, so the value comes from the file; it is compared
            // trimmed, since reading drops the blanks around a value.
            EXPECT_EQ(TIniFile("ZELQ.INI").ReadString("BALANCA", chave, "?"), Trim(valor));
        }
        EXPECT_EQ(amb.LerIni(), c.depois);
        // A mesma gravação de novo não muda nada.
        TIniFile("ZELQ.INI")
            .WriteString("BALANCA", c.gravacoes.back().first, c.gravacoes.back().second);
        // Repeating the last write must find the existing key; appending again would show up as a
        // duplicate line.
        EXPECT_EQ(amb.LerIni(), c.depois);
    }
}

// The same object does both writes on a file that only allows reading, so the difference between
// them comes from the value alone: an equal one needs no write at all.
TEST(IniFile, SomenteLeituraSoFalhaQuandoPrecisaMudar) {
    TAmbiente amb;
    const std::string conteudo = "[BALANCA]\nMODELO=URANO\n";
    amb.GravarIni(conteudo);
    std::filesystem::permissions(amb.ArquivoIni(), std::filesystem::perms::owner_read);
    TIniFile ini("ZELQ.INI");
    ini.WriteString("BALANCA", "MODELO", "URANO"); // já é isso: nada a gravar, nada falha
    EXPECT_EQ(MensagemDoErro([&] { ini.WriteString("BALANCA", "MODELO", "TOLEDO"); }),
              "Unable to write to " + amb.ArquivoIni() + ": Permission denied");
    // The refused write must not have emptied or shortened the file.
    EXPECT_EQ(amb.LerIni(), conteudo);
}

TEST(IniFile, ArquivoQueExisteENaoPodeSerLidoEErroENadaEGravado) {
    // Each row puts something unreadable where the INI should be and gives the ending of the
    // expected message. Treating these as a missing file would start from empty content and lose
    // what the user had.
    struct Caso {
        const char* nome;
        std::function<void(const TAmbiente&)> preparar;
        std::string motivo;
    } casos[] = {
        {"pasta", [](const TAmbiente& a) { std::filesystem::create_directories(a.ArquivoIni()); },
         "Is a directory"},
        {"link quebrado",
         [](const TAmbiente& a) {
             std::filesystem::create_directories(a.Pasta() + "/zelq");
             // The link exists but its target does not, which must be reported rather than taken
             // for a first run.
             std::filesystem::create_symlink(a.Pasta() + "/nao-existe", a.ArquivoIni());
         },
         "link simbólico quebrado"},
        {"link em laço",
         [](const TAmbiente& a) {
             std::filesystem::create_directories(a.Pasta() + "/zelq");
             // A link to itself, which the system gives up on after following it too many times.
             std::filesystem::create_symlink(a.ArquivoIni(), a.ArquivoIni());
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TAmbiente amb;
        c.preparar(amb);
        EXPECT_EQ(MensagemDoErro([] { TIniFile ini("ZELQ.INI"); }),
                  "Unable to read " + amb.ArquivoIni() + ": " + c.motivo);
        // The overload with an error code is needed because the link loop would make the throwing
        // one raise an exception instead of answering false.
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::is_regular_file(amb.ArquivoIni(), ec)); // nada substituído
    }
}

TEST(IniFile, LinkGravadoNoAlvoComPermissoesMantidasESemSobras) {
    TAmbiente amb;
    const std::string alvo = amb.Pasta() + "/de-verdade.ini";
    GravarArquivo(alvo, "[BALANCA]\nBPS=4800\n");
    // Mode 0640, unlike the 0644 or 0600 a new file commonly gets, so finding it afterwards shows
    // that it was carried over.
    std::filesystem::permissions(alvo, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_directories(amb.Pasta() + "/zelq");
    std::filesystem::create_symlink(alvo, amb.ArquivoIni());
    TIniFile("ZELQ.INI").WriteInteger("BALANCA", "BPS", 9600);
    // The link has to survive: replacing it with a regular file would leave the real file stale.
    EXPECT_TRUE(std::filesystem::is_symlink(amb.ArquivoIni()));
    EXPECT_EQ(LerArquivo(alvo), "[BALANCA]\nBPS=9600\n");
    EXPECT_EQ(std::filesystem::status(alvo).permissions(), std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::owner_write |
                                                               std::filesystem::perms::group_read);
    // Nenhum temporário ficou para trás nas duas pastas.
    for (const std::string& pasta : {amb.Pasta(), amb.Pasta() + "/zelq"})
        for (const auto& e : std::filesystem::directory_iterator(pasta))
            EXPECT_EQ(e.path().filename().string().rfind(".ZELQ.INI.", 0), std::string::npos);
}

TEST(IniFile, ValorComQuebraDeLinhaERecusado) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nPORTA=COM1\n");
    TIniFile ini("ZELQ.INI");
    // Written as is, this value would become two lines, and the second would be read as a MODELO
    // key of its own.
    EXPECT_EQ(MensagemDoErro([&] { ini.WriteString("BALANCA", "PORTA", "COM2\nMODELO=X"); }),
              "Unable to write to " + amb.ArquivoIni() + ": valor com quebra de linha");
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nPORTA=COM1\n");
}

// Dois programas que salvam o mesmo arquivo ao mesmo tempo, cada um as próprias
// chaves, muitas vezes: sob a trava cada gravação relê o arquivo, e nenhuma
// desfaz a outra.
TEST(IniFile, DoisProgramasGravandoJuntosNaoPerdemNada) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\n");
    // Must match the 60 passed to both helper programs below.
    constexpr int Chaves = 60;
    QProcess a, b;
    // Both are started before either is waited for, so that their writes overlap. Each uses its
    // own key prefix, so a lost key can only come from one program overwriting the other's file.
    a.start(ZELQ_GRAVADOR_DE_INI, {QString::fromStdString(amb.ArquivoIni()), "A", "60"});
    b.start(ZELQ_GRAVADOR_DE_INI, {QString::fromStdString(amb.ArquivoIni()), "B", "60"});
    ASSERT_TRUE(a.waitForFinished(60000));
    ASSERT_TRUE(b.waitForFinished(60000));
    // The helper leaves with a non-zero code at its first failed write, and the text it printed is
    // shown here.
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();
    TIniFile ini("ZELQ.INI");
    // The original key and all 120 new ones must be present.
    EXPECT_EQ(ini.ReadString("BALANCA", "MODELO", ""), "TOLEDO");
    for (int i = 0; i < Chaves; ++i)
        for (const char* prefixo : {"A", "B"})
            EXPECT_EQ(ini.ReadString("BALANCA", prefixo + std::to_string(i), ""), "x")
                << prefixo << i;
}

// Completar o arquivo nunca troca por um padrão o valor que outro programa gravou
// depois da nossa leitura.
TEST(IniFile, ChaveQueFaltavaEOutroGravouNaoEReescrita) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\n");
    TIniFile nosso("ZELQ.INI"); // lê agora: sem BPS
    TIniFile("ZELQ.INI").WriteString("BALANCA", "BPS", "4800");
    // Aplicar decides against the file as it is now, not as it was when nosso was built: BPS
    // already has 4800 and is kept, BITS is missing and is added.
    nosso.Aplicar({{"BALANCA", "BPS", "9600", TQuandoGravar::SeFaltarOuVazia},
                   {"BALANCA", "BITS", "8", TQuandoGravar::SeFaltarOuVazia}});
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\nBPS=4800\nBITS=8\n");
    // The object's own view is refreshed too, so it returns the other program's value.
    EXPECT_EQ(nosso.ReadString("BALANCA", "BPS", ""), "4800");
}

TEST(IniFile, TravaQueNaoVemEmAlgunsSegundosEErroQueDizOArquivo) {
    TAmbiente amb;
    amb.GravarIni("[BALANCA]\nMODELO=TOLEDO\n");
    // The lock is a separate hidden file beside the INI, and its name must match the one TIniFile
    // uses.
    const std::string trava = amb.Pasta() + "/zelq/.ZELQ.INI.trava";
    const int fd = ::open(trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // flock belongs to the open file, not to the process, so holding it through this descriptor
    // blocks TIniFile even within the same program.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // This call waits out the 5 seconds before it fails, so the test takes at least that long.
    EXPECT_EQ(MensagemDoErro([] { TIniFile("ZELQ.INI").WriteString("BALANCA", "BPS", "4800"); }),
              "Unable to write to " + amb.ArquivoIni() + ": outro programa segura a trava " +
                  trava + " há mais de 5 s");
    ::close(fd);
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\n");
    TIniFile("ZELQ.INI").WriteString("BALANCA", "BPS", "4800"); // solta, grava
    EXPECT_EQ(amb.LerIni(), "[BALANCA]\nMODELO=TOLEDO\nBPS=4800\n");
}

// Uma escrita que falha depois de o arquivo aberto (disco cheio, limite de
// tamanho) nunca leva o arquivo antigo junto.
TEST(IniFile, EscritaQueFalhaNoMeioDeixaOArquivoAntigo) {
    TAmbiente amb;
    const std::string antes = "[BALANCA]\nMODELO=TOLEDO\nPORTA=COM1\n";
    amb.GravarIni(antes);
    TIniFile ini("ZELQ.INI");
    struct sigaction ignorar {
    }, anterior{};
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error that
    // the code can report.
    ignorar.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignorar, &anterior), 0);
    rlimit limite{}, original{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &original), 0);
    // Copying the original keeps the hard limit, so the soft limit can be raised again afterwards.
    limite = original;
    // 16 bytes is less than the 35 of the current content, so the write starts and then fails
    // partway.
    limite.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
    // The result is kept in a variable and checked only after limit and signal are restored,
    // because the limit applies to every file the process writes, including test output.
    const std::string erro =
        MensagemDoErro([&] { ini.WriteString("BALANCA", "PORTA", "\\\\.\\ttyUSB0"); });
    ::setrlimit(RLIMIT_FSIZE, &original);
    ::sigaction(SIGXFSZ, &anterior, nullptr);
    EXPECT_EQ(erro, "Unable to write to " + amb.ArquivoIni() + ": File too large");
    EXPECT_EQ(amb.LerIni(), antes);
    // Only the INI and its lock file may remain, so a half-written temporary would be caught here.
    for (const auto& e : std::filesystem::directory_iterator(amb.Pasta() + "/zelq"))
        EXPECT_TRUE(e.path().filename() == "ZELQ.INI" || e.path().filename() == ".ZELQ.INI.trava")
            << e.path();
}
