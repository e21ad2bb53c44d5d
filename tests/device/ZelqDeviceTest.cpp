/*
 * Checks the device that sends bytes to a serial port or to a file, from its default values to
 * activation, sending and shutdown. The port name decides the kind of target, and with it how
 * activation and sending behave: a serial line is opened and configured, a .txt file is emptied
 * and then appended to, another file is replaced by each send. Parameters are validated when they
 * are set, and those changed on an active serial device reach the line at once. Pseudo-terminals
 * stand in for the serial line, so the settings and the bytes are read back from the other end.
 */
#include "device/ZelqDevice.h"
#include "platform/ArquivoTexto.h"
#include "platform/Erros.h"
#include "tests/support/Ambiente.h"
#include "tests/support/LinhaSerial.h"
#include "tests/support/Pty.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <functional>

using namespace zelq;
using namespace zelq::teste;

namespace {

const std::string ErroBaud = "Valor deve estar na faixa de 50 a 4000000.\n"
                             "Normalmente os equipamentos Seriais utilizam: 9600";
const std::string ErroBits = "Valor deve estar na faixa de 5 a 8.\n"
                             "Normalmente os equipamentos Seriais utilizam: 7 ou 8";

} // namespace

TEST(Dispositivo, ValoresDeUmDispositivoNovo) {
    TZelqDevice d(nullptr);
    EXPECT_EQ(d.Baud(), 9600);
    EXPECT_EQ(d.Data(), 8);
    EXPECT_EQ(d.Parity(), TZelqSerialParity::pNone);
    EXPECT_EQ(d.Stop(), TZelqSerialStop::s1);
    EXPECT_EQ(d.HandShake(), TZelqHandShake::hsNenhum);
    EXPECT_EQ(d.TimeOut(), 3);
    EXPECT_EQ(d.Porta(), "");
    EXPECT_FALSE(d.Ativo());
    EXPECT_TRUE(d.Serial().RaiseExcept());
    // Without a port name activation stops with its own message, and the device stays inactive.
    EXPECT_EQ(MensagemDoErro([&] { d.Ativar(); }), "Porta não definida");
    EXPECT_FALSE(d.Ativo());
}

TEST(Dispositivo, NomesETiposDePorta) {
    struct Caso {
        const char* escrito;
        const char* guardado;
        // Names starting with COM or LPT are stored in upper case; paths and other file names keep
        // their case, which matters on Linux. The COM prefix also wins over the extension:
        // "com1.txt" becomes "COM1.TXT" and is serial, not a text file.
        bool serial, texto;
    } casos[] = {
        {"com2", "COM2", true, false},
        {"lpt1", "LPT1", false, false},
        {"Saida.txt", "Saida.txt", false, true},
        {"SAIDA.TXT", "SAIDA.TXT", false, true},
        {"com1.txt", "COM1.TXT", true, false},
        {"\\\\.\\ttyUSB0", "\\\\.\\ttyUSB0", true, false},
        {"/tmp/x.dat", "/tmp/x.dat", false, false},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", true, false}, // como se escreve no Linux
        {"/dev/serial/by-id/usb-FTDI-if00", "/dev/serial/by-id/usb-FTDI-if00", true, false},
    };
    for (const auto& c : casos) {
        TZelqDevice d(nullptr);
        d.SetPorta(c.escrito);
        EXPECT_EQ(d.Porta(), c.guardado);
        EXPECT_EQ(d.IsSerialPort(), c.serial) << c.escrito;
        EXPECT_EQ(d.IsTXTFilePort(), c.texto) << c.escrito;
    }
}

TEST(Dispositivo, ValidacaoDosParametros) {
    TZelqDevice d(nullptr);
    struct Caso {
        std::function<void()> escrever;
        std::string erro;
    } casos[] = {
        {[&] { d.SetBaud(50); }, ""},       {[&] { d.SetBaud(4000000); }, ""},
        {[&] { d.SetBaud(49); }, ErroBaud}, {[&] { d.SetBaud(4000001); }, ErroBaud},
        {[&] { d.SetData(5); }, ""},        {[&] { d.SetData(8); }, ""},
        {[&] { d.SetData(4); }, ErroBits},  {[&] { d.SetData(9); }, ErroBits},
    };
    // The cases run in order on the same device, and an empty message means the value was
    // accepted. The last accepted values are 4000000 and 8, and the refusals that follow must
    // leave them in place.
    for (auto& c : casos)
        EXPECT_EQ(MensagemDoErro(c.escrever), c.erro);
    EXPECT_EQ(d.Baud(), 4000000); // o recusado não muda o valor
    EXPECT_EQ(d.Data(), 8);

    d.SetParity(TZelqSerialParity::pMark);
    d.SetStop(TZelqSerialStop::s1eMeio);
    EXPECT_EQ(d.ParityLetter(), 'M');
    EXPECT_EQ(d.StopCode(), 1);
    EXPECT_EQ(d.Parity(), TZelqSerialParity::pMark);
    EXPECT_EQ(d.Stop(), TZelqSerialStop::s1eMeio);

    // Both switches act on the single handshake value, so turning one on replaces the other.
    // Turning one off has an effect only if it is the one in force.
    d.SetHardFlow(true);
    EXPECT_EQ(d.HandShake(), TZelqHandShake::hsRTS_CTS);
    EXPECT_FALSE(d.SoftFlow());
    d.SetSoftFlow(true);
    EXPECT_EQ(d.HandShake(), TZelqHandShake::hsXON_XOFF);
    EXPECT_FALSE(d.HardFlow());
    d.SetHardFlow(false); // não é RTS/CTS: nada muda
    EXPECT_EQ(d.HandShake(), TZelqHandShake::hsXON_XOFF);

    d.SetPorta("COM1");
    // The timeout is given in seconds and handed to the serial port in milliseconds. INT32_MAX
    // seconds times 1000 does not fit in 32 bits, so the result stops at INT32_MAX instead of
    // wrapping to a negative wait.
    d.SetTimeOut(INT32_MAX); // não estoura ao virar milissegundos
    EXPECT_EQ(d.Serial().DeadlockTimeout(), INT32_MAX);
    // Zero and negative timeouts become one second. Going back to 3 after each pass makes sure the
    // next 1 comes from the correction and not from the previous pass.
    for (int t : {0, -5}) {
        d.SetTimeOut(t);
        EXPECT_EQ(d.TimeOut(), 1);
        d.SetTimeOut(3);
    }
    d.SetDefaultValues();
    EXPECT_EQ(d.Baud(), 9600);
    EXPECT_EQ(d.Parity(), TZelqSerialParity::pNone);
    EXPECT_EQ(d.HandShake(), TZelqHandShake::hsNenhum);
}

TEST(Dispositivo, BitLigado) {
    // 5 is 101 in binary, so bits 0 and 2 are set and bit 1 is not; 8 has only bit 3. INT32_MIN
    // has only the sign bit, which checks that bit 31 works on a signed value.
    EXPECT_TRUE(BitLigado(5, 0));
    EXPECT_FALSE(BitLigado(5, 1));
    EXPECT_TRUE(BitLigado(5, 2));
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_EQ(BitLigado(8, bit), bit == 3);
    EXPECT_TRUE(BitLigado(INT32_MIN, 31));
}

TEST(Dispositivo, SerialAtivaAplicaEFechaNaDesativacao) {
    TPty pty;
    TZelqDevice d(nullptr);
    d.SetPorta(pty.Nome());
    d.SetBaud(19200);
    d.SetData(7);
    d.SetParity(TZelqSerialParity::pEven);
    d.Ativar();
    EXPECT_TRUE(d.Ativo());
    // The default of 3 seconds, already converted to milliseconds.
    EXPECT_EQ(d.Serial().DeadlockTimeout(), 3000);
    // O pty força 8 bits sem paridade no cflag; a checagem de paridade pedida fica.
    TLinha l = LerLinha(pty.Mestre());
    // Both ends of a pseudo-terminal share their line settings, so the master end shows what the
    // device applied to its own.
    EXPECT_EQ(l.velocidade, 19200u);
    EXPECT_TRUE(l.checagem);
    // Com a porta aberta, cada parâmetro chega na hora; SetDefaultValues não toca nela.
    d.SetBaud(2400);
    EXPECT_EQ(LerLinha(pty.Mestre()).velocidade, 2400u);
    d.SetDefaultValues();
    EXPECT_EQ(d.Baud(), 9600);
    EXPECT_EQ(LerLinha(pty.Mestre()).velocidade, 2400u);
    // O mesmo nome não muda nada; em outra caixa é outra porta.
    d.SetPorta(pty.Nome());
    // Setting the name already in use was accepted just above; a different one is refused while
    // the device is active, since the open line belongs to the old name.
    EXPECT_EQ(MensagemDoErro([&] { d.SetPorta("com1"); }),
              "Não é possível mudar a Porta com o Dispositivo Ativo");
    d.Desativar();
    EXPECT_FALSE(d.Serial().InstanceActive());
    // Deactivating twice must be harmless.
    d.Desativar();
}

TEST(Dispositivo, AtivarNumaPortaQueNaoExisteFechaEDevolveACausa) {
    TZelqDevice d(nullptr);
    d.SetPorta("\\\\.\\nao-existe-zelq");
    // Only the start of the message is compared, because rfind with position 0 matches a prefix.
    // It shows the Windows-style prefix translated to /dev/ and the system's error 2, file not
    // found. The failed activation must also leave the port closed and still raising exceptions.
    EXPECT_EQ(
        MensagemDoErro([&] {
            d.Ativar();
        }).rfind("Communication error 2: No such file or directory (/dev/nao-existe-zelq).", 0),
        0u);
    EXPECT_FALSE(d.Ativo());
    EXPECT_FALSE(d.Serial().InstanceActive());
    EXPECT_TRUE(d.Serial().RaiseExcept());
}

TEST(Dispositivo, EnviaEmPedacosComPausas) {
    TPty pty;
    TZelqDevice d(nullptr);
    d.SetPorta(pty.Nome());
    d.Ativar();
    d.EnviaString("");
    EXPECT_EQ(pty.LerAteSilencio(30), "");
    d.SetSendBytesCount(3);
    d.SetSendBytesInterval(100);
    const auto inicio = std::chrono::steady_clock::now();
    // Seven bytes in pieces of three go out as "123", "456" and "7". With a pause after each, the
    // last included, the call takes at least 300 ms; the check allows 10 ms of slack.
    d.EnviaString("1234567");
    // Três pausas de 100 ms, uma depois de cada pedaço (limite só por baixo).
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(290));
    EXPECT_EQ(pty.Ler(7), "1234567");
}

TEST(Dispositivo, PortasDeArquivo) {
    TPastaTemporaria pasta;
    const std::string texto = pasta.Caminho() + "/saida.txt";
    const std::string dados = pasta.Caminho() + "/saida.dat";
    GravarArquivo(texto, "antigo");
    {
        TZelqDevice d(nullptr);
        d.SetPorta(texto);
        d.Ativar();
        EXPECT_EQ(LerArquivo(texto), ""); // a ativação recomeça o arquivo
        d.EnviaString("AB");
        d.EnviaString("CD");
        EXPECT_EQ(LerArquivo(texto), "ABCD");
    }
    {
        TZelqDevice d(nullptr);
        d.SetPorta(dados);
        d.Ativar();
        d.EnviaString("AB");
        d.EnviaString("CD");
        EXPECT_EQ(LerArquivo(dados), "CD"); // outro tipo de arquivo é substituído
    }
    // The folder is missing, so the file cannot be created. Activation fails with the system's
    // reason, and a later send raises too instead of silently losing the bytes.
    TZelqDevice d(nullptr);
    d.SetPorta(pasta.Caminho() + "/nao/existe.txt");
    EXPECT_NE(MensagemDoErro([&] { d.Ativar(); }).find("No such file or directory"),
              std::string::npos);
    EXPECT_FALSE(d.Ativo());
    EXPECT_THROW(d.EnviaString("x"), EInOutError);
}

TEST(Dispositivo, EnviarNumaSerialInativaFalha) {
    TZelqDevice d(nullptr);
    d.SetPorta("COM7");
    EXPECT_EQ(MensagemDoErro([&] { d.EnviaString("x"); }),
              "Communication error 9994: Instance not yet connected");
}

TEST(Dispositivo, CaminhoDeDispositivoQueNaoExisteNuncaECriado) {
    // Opening a missing file for writing normally creates it. Under /dev that would leave an
    // ordinary file in place of the device and swallow the data, so the open has to fail and leave
    // nothing behind.
    const std::string caminho = "/dev/zelq-teste-nao-existe";
    EXPECT_THROW(TArquivoTexto(caminho, false), EInOutError);
    EXPECT_FALSE(std::filesystem::exists(caminho));
}
