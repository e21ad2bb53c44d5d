/*
 * Exercises the serial port against a pseudo-terminal: the port under test opens one end, and the
 * tests write, read and inspect line settings through the master. The Porta fixture connects both
 * ends before each of its tests and turns failures into integer codes, so that system errors and
 * the library's own can be told apart. The remaining tests cover what surrounds an opening: the
 * advice added to a refusal, the listing of ports from a made-up sysfs and from links, the rules
 * for port names, and the refusal of the system console. Those that need a private folder build a
 * TAmbiente first, because links and fake device trees are placed under it.
 */
#include "platform/posix/SerialPort.h"
#include "platform/Caminhos.h"
#include "platform/ConsoleDoSistema.h"
#include "platform/Erros.h"
#include "platform/ListaDePortas.h"
#include "platform/RecusaDePorta.h"
#include "tests/support/Ambiente.h"
#include "tests/support/LinhaSerial.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace zelq;
using namespace zelq::teste;

namespace {

// Starts each test with a port already open on a fresh pty. Exceptions are switched on before
// Connect, so a failed opening throws in the constructor instead of leaving the test to run on a
// closed port.
struct Porta : ::testing::Test {
    Porta() {
        porta.SetRaiseExcept(true);
        porta.Connect(pty.Nome());
    }
    // Código do erro lançado por f, ou 0; um do sistema sai negativo, para não se
    // confundir com um próprio de mesmo número.
    template <class F> int Codigo(F f) {
        // Only ESerialError is turned into a code; another exception type passes through and fails
        // the test. An EBUSY from the system (16) comes back as -16, while ErrTimeout keeps its
        // own sign.
        try {
            f();
        } catch (const ESerialError& e) {
            return e.Origem() == TOrigemDoErro::Sistema ? -e.ErrorCode() : e.ErrorCode();
        }
        return 0;
    }
    // Escreve no mestre depois de ms; a thread é juntada antes de o pty sair.
    void EscreverDepois(int ms, std::string bytes) {
        // The bytes and the delay are captured by value because the thread outlives this call.
        // Each call starts its own thread, so delays given in a row count from nearly the same
        // moment and do not add up.
        escritores.emplace_back([this, ms, bytes] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            pty.Escrever(bytes);
        });
    }
    // Members are destroyed in reverse order: the writers are joined, then the port closes, and
    // the pty goes last. Moving pty below the others would let a late writer use a master that no
    // longer exists.
    TPty pty;
    TSerialPort porta;
    std::vector<std::jthread> escritores; // por último: sai (e junta) primeiro
};

} // namespace

TEST_F(Porta, AbreCruEExclusiva) {
    EXPECT_TRUE(porta.InstanceActive());
    int exclusiva = 0;
    ASSERT_EQ(ioctl(porta.Handle(), TIOCGEXCL, &exclusiva), 0);
    EXPECT_EQ(exclusiva, 1); // TIOCEXCL: o root também passaria sem o flock, os outros não
    EXPECT_EQ(porta.Dispositivo(), pty.Dispositivo());
    // The settings are read through the master, which on Linux reports the terminal settings of
    // the other end, so the check does not depend on what the port says about itself.
    EXPECT_TRUE(LerLinha(pty.Mestre()).cru);
    // Reconnecting an object that is already open is refused by the library with its own positive
    // code. A second object on the same device gets the system's EBUSY instead, hence the minus
    // sign further down.
    EXPECT_EQ(Codigo([&] { porta.Connect(pty.Nome()); }), ErrAlreadyOwned);
    TSerialPort outra;
    outra.SetRaiseExcept(true);
    EXPECT_EQ(Codigo([&] { outra.Connect(pty.Nome()); }), -EBUSY);
    EXPECT_FALSE(outra.InstanceActive());
    porta.CloseSocket();
    porta.CloseSocket(); // inofensivo
    EXPECT_FALSE(porta.InstanceActive());
    EXPECT_EQ(Codigo([&] { outra.Connect(pty.Nome()); }), 0); // livre de novo
}

TEST_F(Porta, ErrosComCodigoETextoDoSistema) {
    TSerialPort p;
    p.SetRaiseExcept(true);
    try {
        // Unescaped, the name is \\.\nao-existe-zelq. The expected message shows that the
        // Windows-style prefix becomes /dev/ before the opening is tried.
        p.Connect("\\\\.\\nao-existe-zelq");
        FAIL();
    } catch (const ESerialError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(e.Origem(), TOrigemDoErro::Sistema);
        EXPECT_STREQ(e.what(), "Communication error 2: No such file or directory "
                               "(/dev/nao-existe-zelq). O dispositivo não existe. \"zelq-ler "
                               "--portas\" lista as portas desta máquina.");
    }
    EXPECT_EQ(Codigo([&] { p.SendString("x"); }), ErrNotConnected);
    EXPECT_EQ(Codigo([&] { p.RecvPacket(10); }), ErrNotConnected);
    EXPECT_EQ(Codigo([&] { p.Purge(); }), ErrNotConnected);
    // Sem RaiseExcept a falha só fica registrada.
    p.SetRaiseExcept(false);
    // The same call that threw above now returns an empty string, so a caller without exceptions
    // has to look at LastError to tell a failure from no data.
    EXPECT_EQ(p.RecvPacket(10), "");
    EXPECT_EQ(p.LastError(), ErrNotConnected);
    EXPECT_EQ(p.LastErrorDesc(), "Instance not yet connected");
}

TEST(PortaSemPty, AberturasQueFalhamNaoDeixamDescritorAberto) {
    auto abertos = [] {
        // The directory iterator holds a descriptor of its own while it counts. It is included in
        // both counts and cancels out in the comparison.
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    TPty pty;
    TSerialPort dona;
    dona.Connect(pty.Nome());
    // Counted after dona has opened the pty, so her descriptor is part of the baseline and a
    // difference can come only from the failed attempts.
    const auto antes = abertos();
    // Two different failures: the first name does not exist, while the second leads to /dev/null,
    // which exists but is not a terminal.
    for (const char* nome : {"\\\\.\\nao-existe-zelq", "\\\\.\\null"}) {
        TSerialPort p;
        p.Connect(nome);
        EXPECT_NE(p.LastError(), 0) << nome;
    }
    // This object is still alive at the final count, so its descriptor must have been released by
    // the failed Connect itself and not by the destructor.
    TSerialPort outra;
    outra.Connect(pty.Nome()); // ocupada: EBUSY
    EXPECT_EQ(outra.LastError(), EBUSY);
    EXPECT_EQ(abertos(), antes);
}

TEST_F(Porta, ConfigAplicaOQuePedeENadaMais) {
    // The stop argument is a code, not a quantity: 0 asks for 1 stop bit, 1 for 1.5 and 2 for 2.
    // Both 1.5 and 2 show up as doisStop, since termios has a single flag for them and the UART
    // makes it 1.5 at 5 data bits. Mark is expected as odd plus marcaOuEspaco, space as even plus
    // marcaOuEspaco.
    struct Caso {
        int baud, bits;
        char paridade;
        int stop;
        bool soft, hard;
        TLinha esperado;
    } casos[] = {
        {9600, 8, 'N', 0, false, false, {9600, 8}},
        {19200, 7, 'e', 0, false, false, {19200, 7, true, false, false, true}},
        {4800, 7, 'O', 2, false, false, {4800, 7, true, true, false, true, true}},
        {1200, 8, 'M', 0, false, false, {1200, 8, true, true, true, true}},
        {1200, 8, 'S', 0, false, false, {1200, 8, true, false, true, true}},
        {110, 5, 'N', 1, false, false, {110, 5, false, false, false, false, true}},
        {128000,
         8,
         'N',
         0,
         true,
         false,
         {128000, 8, false, false, false, false, false, true, 17, 19}},
        {7200,
         8,
         'N',
         0,
         false,
         true,
         {7200, 8, false, false, false, false, false, false, 0, 0, true}},
        {4000000, 8, 'N', 0, false, false, {4000000, 8}},
    };
    for (const auto& c : casos) {
        // The rows share one open port, so each Config must also clear what the previous one set.
        // The 7200 row, for example, expects xonxoff off right after the 128000 row turned it on.
        porta.Config(c.baud, c.bits, c.paridade, c.stop, c.soft, c.hard);
        const TLinha l = LerLinha(pty.Mestre());
        EXPECT_EQ(l.velocidade, c.esperado.velocidade);
        // O driver de pty força CS8 e tira PARENB; o resto do pedido fica visível.
        EXPECT_EQ(l.impar, c.esperado.impar) << c.baud;
        EXPECT_EQ(l.marcaOuEspaco, c.esperado.marcaOuEspaco) << c.baud;
        EXPECT_EQ(l.checagem, c.esperado.checagem) << c.baud;
        EXPECT_EQ(l.doisStop, c.esperado.doisStop) << c.baud;
        EXPECT_EQ(l.xonxoff, c.esperado.xonxoff) << c.baud;
        // The XON and XOFF characters are compared only when software flow control was asked for;
        // in the other rows their values are left open.
        if (c.soft) {
            EXPECT_EQ(l.xon, 17);
            EXPECT_EQ(l.xoff, 19);
        }
        EXPECT_EQ(l.rtscts, c.esperado.rtscts) << c.baud;
    }
    // Uma letra desconhecida mantém a paridade; 1,5 stop bits só com 5 bits.
    porta.Config(9600, 8, 'O', 0, false, false);
    // The call before this one left odd parity on the line, so finding it still odd proves that
    // 'X' changed nothing. Starting from 'N' would not tell keeping from clearing.
    porta.Config(9600, 8, 'X', 0, false, false);
    EXPECT_TRUE(LerLinha(pty.Mestre()).impar);
    // Code 1 asks for 1.5 stop bits, which 8 data bits do not allow. Together with the 5-bit case
    // below, this is the same pair of combinations that TParametrosDeLinha refuses.
    EXPECT_EQ(Codigo([&] { porta.Config(9600, 8, 'N', 1, false, false); }), -EINVAL);
    // Com 5 bits o UART só faz 1,5: pedir 2 é recusado, não trocado em silêncio.
    EXPECT_EQ(Codigo([&] { porta.Config(9600, 5, 'N', 2, false, false); }), -EINVAL);
}

TEST_F(Porta, RecvPacketDevolveOQueEsperaOuOPrimeiroPedaco) {
    pty.Escrever("01250");
    // RecvPacket may return as soon as a first piece is there, so the test waits for the five
    // bytes to be queued. Without this it could receive just "0" and fail now and then.
    EXPECT_TRUE(EsperarAte([&] { return porta.WaitingDataEx() == 5; }));
    EXPECT_EQ(porta.RecvPacket(1000), "01250");
    EscreverDepois(50, "abc");
    EXPECT_EQ(porta.RecvPacket(2000), "abc");
    EXPECT_EQ(Codigo([&] { porta.RecvPacket(50); }), ErrTimeout);
}

TEST_F(Porta, RecvTerminatedGuardaASobraEAPurgaALimpa) {
    pty.Escrever("L1\rL2\rres");
    EXPECT_EQ(porta.RecvTerminated(500, "\r"), "L1");
    // Reading "L1" also consumed its terminator, which is not returned. What remains is "L2\r"
    // plus "res", 3 + 3 = 6 bytes.
    EXPECT_EQ(porta.WaitingDataEx(), 6); // a sobra conta como dado esperando
    EXPECT_EQ(porta.RecvTerminated(500, "\r"), "L2");
    EscreverDepois(50, "to\r");
    EXPECT_EQ(porta.RecvTerminated(2000, "\r"), "resto"); // sobra + pedaço novo
    pty.Escrever("A\rB");
    EXPECT_EQ(porta.RecvTerminated(500, "\r"), "A");
    // At this point "B" is left over from the previous read, so Purge has to empty the port's own
    // leftover as well as the system queue for the count to reach 0.
    porta.Purge();
    EXPECT_EQ(porta.WaitingDataEx(), 0);
    pty.Escrever("meia linha");
    EXPECT_EQ(Codigo([&] { porta.RecvTerminated(100, "\r"); }), ErrTimeout);
    pty.Escrever("\r");
    EXPECT_EQ(porta.RecvTerminated(500, "\r"), ""); // o que juntou antes foi descartado
}

TEST_F(Porta, RecvTerminatedComPedacosEsperaCadaUmPeloTempoTodo) {
    // The pieces arrive at about 60, 120 and 180 ms, while the timeout is 100 ms. A single limit
    // for the whole line would expire after the first piece; each gap of some 60 ms fits because
    // the wait starts again with every piece.
    EscreverDepois(60, "P 0.5");
    EscreverDepois(120, "00 kg");
    EscreverDepois(180, " B\r");
    EXPECT_EQ(porta.RecvTerminated(100, "\r"), "P 0.500 kg B");
}

TEST_F(Porta, MaxLineLengthInterrompeUmFluxoSemTerminador) {
    // The 40 bytes sent below contain no terminator and exceed the limit of 16, so the read ends
    // with ErrMaxBuffer rather than gathering data until the timeout.
    porta.SetMaxLineLength(16);
    pty.Escrever(std::string(40, '5'));
    EXPECT_EQ(Codigo([&] { porta.RecvTerminated(500, "\r"); }), ErrMaxBuffer);
}

TEST_F(Porta, EnvioChegaAoOutroLadoEUmEscritorTravadoEstouraOPrazo) {
    porta.SendString("\x05");
    EXPECT_EQ(pty.Ler(1), "\x05");
    // Bounds how long a blocked write may last. The 1 << 20 bytes sent next (1,048,576) are far
    // more than a pty queue holds, so the write is sure to stall.
    porta.SetDeadlockTimeout(200);
    // Ninguém lê o mestre: a fila enche e a escrita não termina.
    EXPECT_EQ(Codigo([&] { porta.SendString(std::string(1 << 20, 'x')); }), ErrTimeout);
}

TEST_F(Porta, OutroLadoDesligandoViraErroNaRecepcao) {
    pty.FecharMestre();
    // Do sistema: o EIO de um dispositivo que foi embora, nunca um prazo esgotado.
    EXPECT_EQ(Codigo([&] { porta.RecvPacket(200); }), -EIO);
    // The loss is remembered after the failing read, together with its message, until CloseSocket
    // clears it. This lets a caller tell a device that went away from a line that is merely
    // silent.
    EXPECT_TRUE(porta.PortaPerdida());
    EXPECT_EQ(porta.FalhaDePerda(), "Communication error 5: Input/output error");
    porta.CloseSocket();
    EXPECT_FALSE(porta.PortaPerdida());
}

TEST(RecusaDePorta, CadaErroDizOQueFazer) {
    // ComplementoDaRecusa works from these facts alone, so refusals can be checked without the
    // hardware, groups or processes they describe. In order: the name asked for, the device, its
    // group, the processes holding it, the configuration folder, the brltty facts and the link
    // followed, if there was one.
    const TFatosDaRecusa com5{"COM5", "/dev/ttyS4", "dialout", {}, "/home/op/.config/zelq", {}, {}};
    const TFatosDaRecusa usb{"\\\\.\\ttyUSB0",
                             "/dev/ttyUSB0",
                             "uucp",
                             {{"ModemManager", 812}},
                             "/home/op/.config/zelq",
                             {},
                             {}};
    // O brltty instalado só entra na conta de um ttyUSB que não existe.
    const TFatosDoBrltty brltty{true, "/usr/lib/udev/rules.d/85-brltty.rules"};
    const TFatosDaRecusa usbSumido{"COM3", "/dev/ttyUSB0", "", {}, "/home/op/.config/zelq", brltty,
                                   {}};
    // The same brltty facts as above, but on a ttyS device: the expected text must not mention
    // brltty.
    const TFatosDaRecusa s4ComBrltty{"COM5", "/dev/ttyS4", "", {}, "/home/op/.config/zelq", brltty,
                                     {}};
    // O link fica, o adaptador para onde ele leva sumiu.
    const TFatosDaRecusa linkSemAlvo{"COM3",
                                     "/dev/ttyUSB0",
                                     "",
                                     {},
                                     "/home/op/.config/zelq",
                                     brltty,
                                     "/home/op/.config/zelq/com3"};
    // The facts are held by reference, so the objects above must outlive the table. The rows also
    // pin what is left out: EIO gets the device and no advice, EBUSY without a known holder names
    // nobody, and brltty appears only with ENOENT, even when its facts are filled in.
    struct Caso {
        int codigo;
        const TFatosDaRecusa& fatos;
        std::string esperado;
    } casos[] = {
        {ENOENT, com5,
         " (COM5 → /dev/ttyS4). O dispositivo não existe; para que COM5 leve a um adaptador USB: "
         "\"ln -s /dev/ttyUSB0 /home/op/.config/zelq/com5\". \"zelq-ler --portas\" lista as "
         "portas desta máquina."},
        {EACCES, com5,
         " (COM5 → /dev/ttyS4). Sem permissão na porta: ponha o usuário no grupo dialout com "
         "\"sudo usermod -aG dialout $USER\" e entre de novo na sessão (saia e entre, ou "
         "reinicie)."},
        {EPERM, usb,
         " (/dev/ttyUSB0). Sem permissão na porta: ponha o usuário no grupo uucp com \"sudo "
         "usermod -aG uucp $USER\" e entre de novo na sessão (saia e entre, ou reinicie)."},
        {EBUSY, usb,
         " (/dev/ttyUSB0). A porta está em uso por ModemManager (pid 812). O ModemManager abre "
         "adaptadores USB-serial novos procurando modems: pare-o com \"sudo systemctl stop "
         "ModemManager\" ou faça-o ignorar o adaptador (regra udev com "
         "ENV{ID_MM_DEVICE_IGNORE}=\"1\")."},
        {EBUSY, com5, " (COM5 → /dev/ttyS4). A porta está em uso."},
        {EIO, usb, " (/dev/ttyUSB0)"},
        {ENOENT, usbSumido,
         " (COM3 → /dev/ttyUSB0). O dispositivo não existe; para que COM3 leve a um adaptador "
         "USB: \"ln -s /dev/ttyUSB0 /home/op/.config/zelq/com3\". \"zelq-ler --portas\" lista as "
         "portas desta máquina. O brltty (leitor de tela braile) está instalado e toma para si "
         "os adaptadores USB-serial CH340 (1a86:7523) e CP210x (10c4:ea60): a porta some "
         "segundos depois de ligada. Se ninguém usa uma linha braile nesta máquina, remova-o com "
         "\"sudo apt remove brltty\"; senão, desative na regra udev dele "
         "(/usr/lib/udev/rules.d/85-brltty.rules) a linha do ID do adaptador e religue-o."},
        {EBUSY, usbSumido, " (COM3 → /dev/ttyUSB0). A porta está em uso."},
        {ENOENT, s4ComBrltty,
         " (COM5 → /dev/ttyS4). O dispositivo não existe; para que COM5 leve a um adaptador USB: "
         "\"ln -s /dev/ttyUSB0 /home/op/.config/zelq/com5\". \"zelq-ler --portas\" lista as "
         "portas desta máquina."},
        {ENOENT, linkSemAlvo,
         " (COM3 → /dev/ttyUSB0). O link /home/op/.config/zelq/com3 leva a /dev/ttyUSB0, que não "
         "existe: ligue o adaptador de novo e ative a leitura (uma leitura que já estava ativa "
         "reabre a porta sozinha). O "
         "brltty (leitor de tela braile) está instalado e toma para si os adaptadores USB-serial "
         "CH340 (1a86:7523) e CP210x (10c4:ea60): a porta some segundos depois de ligada. Se "
         "ninguém usa uma linha braile nesta máquina, remova-o com \"sudo apt remove brltty\"; "
         "senão, desative na regra udev dele (/usr/lib/udev/rules.d/85-brltty.rules) a linha do "
         "ID do adaptador e religue-o."},
    };
    for (const auto& c : casos)
        EXPECT_EQ(ComplementoDaRecusa(c.codigo, c.fatos), c.esperado) << c.codigo;
}

TEST(RecusaDePorta, BrlttySoQuandoInstalado) {
    EXPECT_EQ(AvisoDoBrltty({}), "");
    // Installed but with no known rule path: the notice falls back to the bare file name instead
    // of showing empty parentheses.
    EXPECT_NE(AvisoDoBrltty({true, ""}).find("(85-brltty.rules)"), std::string::npos);
}

TEST_F(Porta, OcupadaDizQuemAEstaUsando) {
    TSerialPort outra;
    outra.SetRaiseExcept(true);
    const std::string erro = MensagemDoErro([&] { outra.Connect(pty.Nome()); });
    // Quem a segura é este mesmo processo (a fixture), que a lista de donos não mostra.
    EXPECT_EQ(erro.rfind("Communication error 16: Device or resource busy (" + pty.Dispositivo() +
                             "). A porta está em uso",
                         0),
              0u)
        << erro;
}

TEST(PortaSemPty, ComSemLinkMostraOCaminhoEOLink) {
    TAmbiente amb;
    TSerialPort p;
    p.SetRaiseExcept(true);
    // COM200 sem link vira /dev/ttyS199, que não existe em máquina nenhuma.
    const std::string erro = MensagemDoErro([&] { p.Connect("COM200"); });
    // COM numbers start at 1 and ttyS numbers at 0, hence 200 - 1 = 199. The suggested link uses
    // the name in small letters and lies in the test's own folder.
    EXPECT_NE(erro.find("(COM200 → /dev/ttyS199)"), std::string::npos) << erro;
    EXPECT_NE(erro.find("\"ln -s /dev/ttyUSB0 " + amb.Pasta() + "/zelq/com200\""),
              std::string::npos)
        << erro;
}

TEST(ListaDePortas, RegrasDoConsoleDoMarcadorEDosIds) {
    EXPECT_EQ(ConsolesAtivos("tty0 ttyS0\n"), (std::vector<std::string>{"tty0", "ttyS0"}));
    EXPECT_TRUE(ConsolesAtivos("").empty());
    // A marker is a ttyS whose type is 0. A missing type is not enough, and the other drivers may
    // report 0 for a real adapter, so ttyUSB0 and ttyACM0 stay in.
    struct Caso {
        const char* nome;
        const char* tipo;
        bool marcador;
    } casos[] = {
        {"ttyS1", "0\n", true},  {"ttyS1", "4\n", false},   {"ttyS0", "", false},
        {"ttyUSB0", "0", false}, {"ttyACM0", "0\n", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MarcadorSemHardware(c.nome, c.tipo), c.marcador) << c.nome << c.tipo;
    // Identifiers are written as four small hexadecimal digits, padded with zeros, in the form
    // sysfs uses: 0x403 becomes "0403".
    EXPECT_EQ(IdUsb(0x403), "0403");
    EXPECT_EQ(IdUsb(0xABCD), "abcd");
}

// Um sysfs de mentira: um adaptador FTDI, uma serial de placa, uma UART sem
// hardware, um terminal virtual e o console.
TEST(ListaDePortas, SysfsDaOsFatosDoAdaptadorEDeixaDeForaOQueNaoEPorta) {
    TAmbiente amb;
    namespace fs = std::filesystem;
    const fs::path sys = amb.Pasta() + "/sys";
    const fs::path usb = sys / "devices/pci0000:00/usb1/1-2";
    // The identifying files are written two levels above this directory, in 1-2, while the device
    // link created below points here. The lookup therefore has to climb through the parents to
    // find them.
    const fs::path interfaceUsb = usb / "1-2:1.0/ttyUSB0";
    fs::create_directories(interfaceUsb);
    GravarArquivo((usb / "idVendor").string(), "0403\n");
    GravarArquivo((usb / "idProduct").string(), "6001\n");
    GravarArquivo((usb / "product").string(), "FT232R USB UART\n");
    GravarArquivo((usb / "manufacturer").string(), "FTDI\n");
    GravarArquivo((usb / "serial").string(), "A50285BI\n");
    const fs::path placa = sys / "devices/platform/serial8250";
    fs::create_directories(placa);
    const fs::path tty = sys / "class/tty";
    // The names are created out of order on purpose. tty1 never receives a device link, and that
    // is what marks it as a virtual terminal to be left out.
    for (const char* nome : {"ttyUSB0", "ttyS10", "ttyS2", "ttyS3", "ttyS0", "tty1"})
        fs::create_directories(tty / nome);
    fs::create_directory_symlink(interfaceUsb, tty / "ttyUSB0/device");
    for (const char* nome : {"ttyS10", "ttyS2", "ttyS3", "ttyS0"})
        fs::create_directory_symlink(placa, tty / nome / "device");
    GravarArquivo((tty / "ttyS2/type").string(), "4\n");
    GravarArquivo((tty / "ttyS10/type").string(), "4\n");
    GravarArquivo((tty / "ttyS3/type").string(), "0\n"); // registrada sem hardware
    GravarArquivo((tty / "ttyS0/type").string(), "4\n");

    // The console is passed in, so the result does not depend on the machine running the test.
    // ttyS0 has the same type as the accepted ports and is dropped only because it is in this
    // list.
    const auto portas = PortasDoSysfs(sys.string(), "/dev", {"/dev/ttyS0"});
    std::vector<std::string> nomes;
    for (const auto& p : portas)
        nomes.push_back(p.porta + " " + p.dispositivo);
    // Of the six names, ttyS3, ttyS0 and tty1 are gone. Numbers are compared as numbers: plain
    // text order would put ttyS10 before ttyS2.
    EXPECT_EQ(nomes,
              (std::vector<std::string>{"\\\\.\\ttyS2 /dev/ttyS2", "\\\\.\\ttyS10 /dev/ttyS10",
                                        "\\\\.\\ttyUSB0 /dev/ttyUSB0"}));
    ASSERT_EQ(portas.size(), 3u);
    const TPortaListada& adaptador = portas[2];
    EXPECT_EQ(adaptador.descricao, "FT232R USB UART");
    EXPECT_EQ(adaptador.fabricante, "FTDI");
    EXPECT_EQ(adaptador.serie, "A50285BI");
    EXPECT_EQ(adaptador.vid, "0403");
    EXPECT_EQ(adaptador.pid, "6001");
    // The board's directory has no USB files, so the fields stay empty and the port is still
    // listed.
    EXPECT_EQ(portas[0].vid, "");
    EXPECT_EQ(portas[0].descricao, "");
}

TEST(ListaDePortas, LinksComNEmOrdemComOAlvoENuncaOConsole) {
    TAmbiente amb;
    TPty pty;
    // COM12 is linked before COM1 so that creation order cannot pass for sorting. Its target does
    // not exist, and it must be listed all the same.
    amb.LigarCom(12, "/dev/zelq-nao-existe");
    amb.LigarCom(1, pty.Dispositivo());
    const auto portas = ListarPortas();
    // At least two, not exactly two: real ports of the machine may follow the links.
    ASSERT_GE(portas.size(), 2u);
    EXPECT_EQ(portas[0].porta, "COM1");
    EXPECT_EQ(portas[0].dispositivo, pty.Dispositivo());
    EXPECT_EQ(portas[1].porta, "COM12");
    EXPECT_EQ(portas[1].dispositivo, "/dev/zelq-nao-existe");
    const auto consoles = ConsolesAtivos(LerArquivo("/sys/class/tty/console/active"));
    for (const auto& p : portas)
        for (const auto& c : consoles)
            EXPECT_NE(p.dispositivo, "/dev/" + c) << p.porta;
}

// Uma regra só para o que é porta serial e o que é um COM numerado.
TEST(NomesDePorta, SerialEComNumerado) {
    // The two answers are independent: com is 0 when the name is not a numbered COM, even if it
    // counts as serial. "COM1.TXT" and "COM0" are therefore serial with number 0, and case does
    // not matter.
    struct Caso {
        const char* nome;
        bool serial;
        int com;
    } casos[] = {
        {"COM1", true, 1},           {"com12", true, 12},       {"COM", true, 0},
        {"COM1.TXT", true, 0},       {"COMx", true, 0},         {"COM0", true, 0},
        {"\\\\.\\ttyUSB0", true, 0}, {"/dev/ttyUSB0", true, 0}, {"LPT1", false, 0},
        {"vendas.csv", false, 0},    {"CO", false, 0},          {"", false, 0},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(NomeDePortaSerial(c.nome), c.serial) << c.nome;
        EXPECT_EQ(NumeroDoCom(c.nome), c.com) << c.nome;
    }
}

// O console por um segundo nome que não é link (um nó de dispositivo com o mesmo
// número, como um bind mount mostraria): recusado do mesmo jeito. Só o stat é
// feito; nenhum dispositivo é aberto. Um pty faz o papel do console.
TEST(ConsoleDoSistema, OutroNomeDoMesmoDispositivoTambemEConsole) {
    TAmbiente amb;
    TPty console, outro;
    struct stat st {};
    ASSERT_EQ(::stat(console.Dispositivo().c_str(), &st), 0);
    // This node gets a different path but the same st_rdev as the console pty, so comparing names
    // or resolving links would not reveal that they are one device.
    const std::string segundoNome = amb.Pasta() + "/console-de-novo";
    if (::mknod(segundoNome.c_str(), S_IFCHR | 0600, st.st_rdev) != 0)
        GTEST_SKIP() << "sem permissão para criar um nó de dispositivo (mknod precisa de root): "
                     << std::strerror(errno);
    const std::vector<std::string> consoles{console.Dispositivo()};
    EXPECT_TRUE(EConsoleDoSistema(segundoNome, consoles));
    EXPECT_TRUE(EConsoleDoSistema(console.Dispositivo(), consoles));
    // The other pty is a terminal too, but with another device number, which shows that the match
    // is on the device and not on its kind.
    EXPECT_FALSE(EConsoleDoSistema(outro.Dispositivo(), consoles));
    // E a porta recusa abrir pelo segundo nome.
    ::setenv("ZELQ_CONSOLES_EXTRAS", console.Dispositivo().c_str(), 1);
    // The extra console is declared through the environment just for this Connect and removed
    // before the checks, so a failing expectation cannot leave it set for later tests.
    TSerialPort porta;
    porta.Connect(segundoNome);
    ::unsetenv("ZELQ_CONSOLES_EXTRAS");
    EXPECT_FALSE(porta.InstanceActive());
    EXPECT_NE(porta.LastErrorDesc().find("console do sistema"), std::string::npos)
        << porta.LastErrorDesc();
}
