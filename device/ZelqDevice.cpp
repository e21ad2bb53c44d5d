/*
 * Holds a port name and its line settings, and sends text to a serial port, a supplied transport
 * or a file. The line setters store a value and then call AplicaParametrosSerial, which does
 * nothing while the port is closed; Ativar calls it again after connecting, so earlier settings
 * take effect then. The usual order is SetPorta, Ativar, EnviaString, Desativar. The kind of port
 * is worked out from the name at each call, which is why the name cannot change while the device
 * is active.
 */
#include "device/ZelqDevice.h"

#include "platform/ArquivoTexto.h"
#include "platform/Caminhos.h"
#include "platform/Conversao.h"
#include "platform/Erros.h"
#include "platform/Pausa.h"
#include "platform/Texto.h"

namespace zelq {

bool BitLigado(int32_t valor, int bit) {
    // The range test runs first because shifting a 32-bit value by a negative amount or by 32 or
    // more is undefined. For valor 5, bit 2 gives true and bit 1 gives false.
    return bit >= 0 && bit < 32 && ((static_cast<uint32_t>(valor) >> bit) & 1u) != 0;
}

TZelqDevice::TZelqDevice(TComponent* AOwner) : TComponent(AOwner) {
    // Ativar relies on port errors arriving as exceptions to reach its cleanup.
    Serial().SetRaiseExcept(true);
    SetDefaultValues();
}

void TZelqDevice::SetDefaultValues() {
    fsHardFlow = false;
    fsSoftFlow = false;
    fsHandShake = TZelqHandShake::hsNenhum;
    fsParity = 'N';
    fsData = 8;
    fsBaud = 9600;
    fsStop = 0;
    PosImp = {};
}

bool TZelqDevice::IsSerialPort() const {
    // "/dev/ttyUSB0" é como se escreve uma porta no Linux: serial, como "\\.\ttyUSB0".
    return NomeDePortaSerial(fsPorta);
}

bool TZelqDevice::IsTXTFilePort() const {
    // O teste de serial vem antes: "COM1.TXT" é uma porta serial.
    return !IsSerialPort() && fsPorta.size() >= 4 &&
           UpperCase(fsPorta.substr(fsPorta.size() - 4)) == ".TXT";
}

void TZelqDevice::SetPorta(const std::string& V) {
    // Comparing before the active check lets the current name be set again on an active device.
    // The comparison is exact: with "COM1" stored, "com1" counts as a change.
    if (V == fsPorta)
        return;
    if (fsAtivo)
        throw EZelqErro("Não é possível mudar a Porta com o Dispositivo Ativo");
    const std::string maiusculo = UpperCase(V);
    // Only LPT and COM names are folded, so "com1" becomes "COM1" while "/dev/ttyUSB0" keeps its
    // case, which matters on Linux.
    const bool portaFisica = maiusculo.rfind("LPT", 0) == 0 || maiusculo.rfind("COM", 0) == 0;
    fsPorta = portaFisica ? maiusculo : V;
}

int TZelqDevice::PrazoDeTransferencia() const {
    // Segundos em milissegundos, sem estourar com um TimeOut absurdo.
    const int64_t ms = int64_t{fsTimeOut} * 1000;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

void TZelqDevice::SetTimeOut(int32_t V) {
    if (V == fsTimeOut)
        return;
    // Zero and negative values become 1 second, so the port never receives a zero or negative
    // deadline from here.
    fsTimeOut = V < 1 ? 1 : V;
    if (IsSerialPort())
        Serial().SetDeadlockTimeout(PrazoDeTransferencia());
}

namespace {

void ConferirBaud(int32_t V) {
    if (V < BpsMinimo || V > BpsMaximo)
        throw EZelqErro("Valor deve estar na faixa de " + IntToStr(BpsMinimo) + " a " +
                        IntToStr(BpsMaximo) + ".\nNormalmente os equipamentos Seriais utilizam: " +
                        IntToStr(TParametrosDeLinha{}.bps));
}

void ConferirData(int32_t V) {
    if (V < BitsMinimo || V > BitsMaximo)
        throw EZelqErro("Valor deve estar na faixa de " + IntToStr(BitsMinimo) + " a " +
                        IntToStr(BitsMaximo) +
                        ".\nNormalmente os equipamentos Seriais utilizam: 7 ou 8");
}

} // namespace

void TZelqDevice::SetBaud(int32_t V) {
    if (V == fsBaud)
        return;
    // Checked before the assignment, so a rejected value leaves the old one in place.
    ConferirBaud(V);
    fsBaud = V;
    AplicaParametrosSerial();
}

void TZelqDevice::SetData(int32_t V) {
    if (V == fsData)
        return;
    ConferirData(V);
    fsData = V;
    AplicaParametrosSerial();
}

void TZelqDevice::SetLinha(const TParametrosDeLinha& linha) {
    if (linha == Linha())
        return;
    // Both checks come before the first assignment; otherwise a bad bit count would leave the new
    // speed stored with the old data bits.
    ConferirBaud(linha.bps);
    ConferirData(linha.bits);
    fsBaud = linha.bps;
    fsData = linha.bits;
    fsParity = LetraDaParidade(linha.paridade);
    fsStop = static_cast<int32_t>(linha.stop); // s1 0, s1eMeio 1, s2 2
    AplicaParametrosSerial();
}

TZelqSerialParity TZelqDevice::Parity() const {
    // A letter that maps to no parity reads as pNone.
    return ParidadeDaLetra(fsParity).value_or(TZelqSerialParity::pNone);
}

void TZelqDevice::SetParity(TZelqSerialParity V) {
    if (V == Parity())
        return;
    fsParity = LetraDaParidade(V);
    AplicaParametrosSerial();
}

TZelqSerialStop TZelqDevice::Stop() const {
    switch (fsStop) {
    case 1:
        return TZelqSerialStop::s1eMeio;
    case 2:
        return TZelqSerialStop::s2;
    default:
        return TZelqSerialStop::s1;
    }
}

void TZelqDevice::SetStop(TZelqSerialStop V) {
    if (V == Stop())
        return;
    fsStop = static_cast<int32_t>(V); // s1 0, s1eMeio 1, s2 2
    AplicaParametrosSerial();
}

void TZelqDevice::SetHandShake(TZelqHandShake H) {
    // The two flags are derived from H, so at most one is true. With hsDTR_DSR both are false, and
    // fsHandShake alone records the mode.
    fsHardFlow = H == TZelqHandShake::hsRTS_CTS;
    fsSoftFlow = H == TZelqHandShake::hsXON_XOFF;
    fsHandShake = H;
    AplicaParametrosSerial();
}

void TZelqDevice::SetHardFlow(bool V) {
    if (V)
        SetHandShake(TZelqHandShake::hsRTS_CTS);
    else if (fsHandShake == TZelqHandShake::hsRTS_CTS)
        SetHandShake(TZelqHandShake::hsNenhum);
}

void TZelqDevice::SetSoftFlow(bool V) {
    if (V)
        SetHandShake(TZelqHandShake::hsXON_XOFF);
    else if (fsHandShake == TZelqHandShake::hsXON_XOFF)
        SetHandShake(TZelqHandShake::hsNenhum);
}

void TZelqDevice::AplicaParametrosSerial() {
    if (!Serial().InstanceActive())
        return;
    Serial().Config(fsBaud, fsData, fsParity, fsStop, fsSoftFlow, fsHardFlow);
    // The control line is raised after Config, and only for the two hardware modes.
    if (fsHandShake == TZelqHandShake::hsRTS_CTS)
        Serial().SetRTS(true);
    else if (fsHandShake == TZelqHandShake::hsDTR_DSR)
        Serial().SetDTR(true);
}

void TZelqDevice::Ativar() {
    if (fsAtivo)
        return;
    if (fsPorta.empty())
        throw EZelqErro("Porta não definida");
    if (IsSerialPort()) {
        try {
            // Any earlier connection is closed first. The line settings must follow Connect,
            // because AplicaParametrosSerial returns early without an active instance, and Purge
            // comes last to drop bytes left from before the setup.
            Serial().CloseSocket();
            Serial().SetDeadlockTimeout(PrazoDeTransferencia());
            Serial().Connect(fsPorta);
            AplicaParametrosSerial();
            Serial().Purge();
        } catch (...) {
            // Fecha em silêncio: quem chamou vê a causa, nunca um erro da limpeza.
            Serial().SetRaiseExcept(false);
            Serial().CloseSocket();
            // Exceptions go back on before the rethrow, so a later attempt still reports its
            // failures.
            Serial().SetRaiseExcept(true);
            throw;
        }
    } else {
        // An existing .TXT file is deleted, so each activation starts a new one. The empty write
        // then opens the path, so a failure that throws there surfaces now and not at the first
        // send.
        if (IsTXTFilePort() && ArquivoExiste(CaminhoDaPorta(fsPorta)))
            ApagarArquivo(CaminhoDaPorta(fsPorta));
        GravaNoArquivo("");
    }
    // Set last, so a failed opening leaves the device inactive and Ativar can be tried again.
    fsAtivo = true;
}

void TZelqDevice::Desativar() {
    if (!fsAtivo)
        return;
    if (IsSerialPort()) {
        // Errors on closing are silenced so that they do not stop the device from becoming
        // inactive.
        Serial().SetRaiseExcept(false);
        Serial().CloseSocket();
        Serial().SetRaiseExcept(true);
    }
    fsAtivo = false;
}

template <class F> void TZelqDevice::PorPedacos(const std::string& texto, F enviar) {
    // A count of zero or less sends the text whole; 10 bytes with a count of 4 go as 4, 4 and 2.
    // Empty text makes the step zero, but the loop body then never runs.
    const size_t tamanho =
        fsSendBytesCount > 0 ? static_cast<size_t>(fsSendBytesCount) : texto.size();
    for (size_t i = 0; i < texto.size(); i += tamanho) {
        enviar(texto.substr(i, tamanho));
        if (fsSendBytesInterval > 0)
            Transporte().Esperar(std::chrono::milliseconds(fsSendBytesInterval));
    }
}

void TZelqDevice::EnviaString(const std::string& AString) {
    // A supplied transport wins even when the port name denotes a file.
    if (fTransporte || IsSerialPort())
        EnviaPelaSerial(AString);
    else
        GravaNoArquivo(AString);
}

void TZelqDevice::EnviaPelaSerial(const std::string& AString) {
    PorPedacos(AString, [this](const std::string& pedaco) { Transporte().SendString(pedaco); });
}

void TZelqDevice::GravaNoArquivo(const std::string& AString) {
    if (IsSerialPort())
        return;
    const std::string caminho = CaminhoDaPorta(fsPorta);
    TArquivoTexto arquivo(caminho, IsTXTFilePort() && ArquivoExiste(caminho));
    // All pieces of one text go through the same open file.
    PorPedacos(AString, [&arquivo](const std::string& pedaco) { arquivo.Escrever(pedaco); });
    arquivo.Fechar();
}

} // namespace zelq
