// O que dizer quando uma porta serial não abre: o dispositivo que se tentou, e o
// que fazer quando há o que fazer (entrar no grupo do dispositivo, quem a está
// usando, como apontar um COMn para um adaptador). Texto em português, depois do
// texto do sistema na mensagem "Communication error %d: %s".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelq {

// Um processo com o dispositivo aberto.
struct TDonoDaPorta {
    std::string programa; // /proc/<pid>/comm
    int pid = 0;
};

// O brltty (leitor de tela braile do Debian e do Ubuntu) toma para si os
// adaptadores USB-serial CH340 e CP210x pelos IDs: a porta some segundos depois
// de ligada.
struct TFatosDoBrltty {
    bool instalado = false;
    std::string regra; // a regra udev dele, quando há
};

// O que se sabe do dispositivo quando a abertura falhou.
struct TFatosDaRecusa {
    std::string nome;    // como o operador escreveu ("COM5", "\\.\ttyUSB0")
    std::string caminho; // o que se tentou abrir ("/dev/ttyS4")
    std::string grupo;   // grupo dono do dispositivo, ou vazio
    std::vector<TDonoDaPorta> donos;
    std::string pastaDeConfiguracao; // onde moram os links comN
    TFatosDoBrltty brltty;           // só para um ttyUSB que não existe
    std::string link;                // o link por onde o nome chegou ao caminho, quando há
};

// O brltty desta máquina: o programa ou a regra udev dele.
TFatosDoBrltty FatosDoBrltty();
// O que dizer dele (começa com espaço), ou vazio quando não está instalado.
std::string AvisoDoBrltty(const TFatosDoBrltty& fatos);

// Complemento da descrição do sistema: " (COM5 → /dev/ttyS4). Para ..." .
std::string ComplementoDaRecusa(int codigoErrno, const TFatosDaRecusa& fatos);

// Complemento quando o dispositivo é o console do sistema: " (COM1 → /dev/ttyS0).
// Esta porta é o console do sistema..." e como ligar a balança em outra.
std::string ComplementoDoConsole(const TFatosDaRecusa& fatos);
std::string ExplicarConsole(std::string_view nome, const std::string& caminho);

// Junta os fatos do sistema (grupo pelo stat, donos pelo /proc) e monta o complemento.
std::string ExplicarRecusa(int codigoErrno, std::string_view nome, const std::string& caminho);

// Processos que têm o arquivo aberto, pelo /proc (os que dá para ver), menos este.
std::vector<TDonoDaPorta> DonosDoArquivo(const std::string& caminho);

} // namespace zelq
