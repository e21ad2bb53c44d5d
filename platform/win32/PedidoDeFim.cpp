#include "platform/PedidoDeFim.h"

#include <windows.h>

namespace zelq {

namespace {

// Sinalizado pelo tratador do console; o segundo, pelo main ao terminar.
HANDLE gPedido = nullptr;
HANDLE gTerminou = nullptr;

BOOL WINAPI TratarConsole(DWORD evento) {
    if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT && evento != CTRL_CLOSE_EVENT &&
        evento != CTRL_SHUTDOWN_EVENT && evento != CTRL_LOGOFF_EVENT)
        return FALSE;
    ::SetEvent(gPedido);
    // Fechar o console mata o processo quando o tratador volta: o main tem uns
    // segundos (o Windows dá 5) para fechar a porta e responder quem esperava.
    if (evento == CTRL_CLOSE_EVENT || evento == CTRL_SHUTDOWN_EVENT || evento == CTRL_LOGOFF_EVENT)
        ::WaitForSingleObject(gTerminou, 4000);
    return TRUE;
}

} // namespace

TPedidoDeFim::TPedidoDeFim() {
    gPedido = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    gTerminou = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(TratarConsole, TRUE);
}

TPedidoDeFim::~TPedidoDeFim() {
    ::SetEvent(gTerminou);
}

void TPedidoDeFim::Esperar() {
    ::WaitForSingleObject(gPedido, INFINITE);
}

void TPedidoDeFim::Pedir() {
    ::SetEvent(gPedido);
}

} // namespace zelq
