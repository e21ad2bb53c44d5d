// Quando reabrir uma porta perdida leva ao mesmo aparelho, sem aparelho nenhum.
#include "platform/IdentidadeDaPorta.h"

#include <gtest/gtest.h>

using namespace zelq;

TEST(IdentidadeDaPorta, SoOMesmoAparelhoEReaberto) {
    // The three texts are the device path, the USB identity and a mark that changes when the link
    // is made again; an empty one means that information is not available.
    const TIdentidadeDaPorta usb{"/dev/ttyUSB0", "0403:6001 série A10K", ""};
    const TIdentidadeDaPorta outroUsb{"/dev/ttyUSB0", "1a86:7523", ""};
    const TIdentidadeDaPorta pty{"/dev/pts/5", "", "812 1766000000.1"};
    const TIdentidadeDaPorta linkRefeito{"/dev/pts/5", "", "813 1766000009.5"};
    // When the node vanished, an equal path is not enough: a USB adapter must show the same
    // identity, and a pty must come with a link mark that changed, as from 812 to 813. If the node
    // never vanished, the same pty is accepted.
    struct Caso {
        const char* nome;
        TIdentidadeDaPorta perdida;
        bool noSumiu;
        TIdentidadeDaPorta agora;
        const char* trecho; // vazio: reabre
    } casos[] = {
        {"o mesmo adaptador USB", usb, true, usb, ""},
        {"outro adaptador no mesmo ttyUSB0", usb, true, outroUsb,
         "está outro adaptador, USB 1a86:7523, e não o que se perdeu (USB 0403:6001 série A10K)"},
        {"um nó sem USB no lugar do adaptador",
         usb,
         true,
         {"/dev/ttyUSB0", "", ""},
         "um dispositivo que não é USB"},
        {"pty recriado atrás do mesmo link", pty, true, pty,
         "criado depois que /dev/pts/5 se perdeu, atrás do mesmo link"},
        {"link apontado de novo", pty, true, linkRefeito, ""},
        {"nó que nunca sumiu", pty, false, pty, ""},
        {"nome direto recriado",
         {"/dev/pts/5", "", ""},
         true,
         {"/dev/pts/5", "", ""},
         "criado depois que /dev/pts/5 se perdeu: pode ser"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The result is the reason for refusing to reopen, or an empty text when reopening is
        // allowed.
        const std::string outro = OutroAparelho("COM7", c.perdida, c.noSumiu, c.agora);
        if (std::string(c.trecho).empty())
            EXPECT_EQ(outro, "");
        else
            EXPECT_NE(outro.find(c.trecho), std::string::npos) << outro;
    }
}
