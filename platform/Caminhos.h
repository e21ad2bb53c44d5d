// Onde os nomes do sistema moram: a pasta de configuração, o ZELQ.INI, a pasta
// do programa e o dispositivo de cada nome de porta. O que depende do sistema
// está em posix/Sistema.cpp e win32/Sistema.cpp.
#pragma once

#include <string>
#include <string_view>

namespace zelq {

// <config>/zelq, onde <config> é $XDG_CONFIG_HOME ou ~/.config (no Windows,
// %APPDATA%\ZELQ); com um arquivo de configuração definido, a pasta dele. Não
// cria a pasta.
std::string PastaDeConfiguracao();
// O ZELQ.INI desta execução: o definido abaixo ou o do usuário.
std::string ArquivoDeConfiguracao();
// --ini: um arquivo de configuração no lugar do do usuário (o da máquina, para um
// serviço sem perfil). A pasta dele vira a pasta de configuração: os links comN
// moram ao lado. Um caminho relativo vale a partir da pasta atual; vazio volta ao
// do usuário.
void DefinirArquivoDeConfiguracao(const std::string& arquivo);
// Um nome simples ("ZELQ.INI") mora na pasta de configuração; um caminho fica como está.
std::string ResolverArquivoIni(std::string_view nome);
// O nome desta máquina na rede (gethostname, GetComputerName); vazio sem ele.
std::string NomeDaMaquina();
// O caminho a partir da pasta atual, quando é relativo.
std::string CaminhoAbsoluto(const std::string& caminho);
// O caminho completo deste executável (/proc/self/exe, GetModuleFileName); vazio
// quando o sistema não o dá.
std::string CaminhoDoExecutavel();
// Pasta do executável (/proc/self/exe), terminada em "/".
std::string PastaDoPrograma();
// Os nomes de porta, numa regra só. Serial é um nome que começa com "COM" (em
// qualquer caixa), "\\.\" ou "/dev/"; "COMn" com n só de dígitos (1 ou mais) é
// um COM numerado, que pode ter o link <config>/zelq/comN.
bool NomeDePortaSerial(std::string_view porta);
// Um nome que começa com "COM" sem ser um COM numerado ("COM5X", "COM1.TXT"):
// no Windows é um arquivo da pasta atual, nunca uma porta; recusado antes de abrir.
bool ComSemNumero(std::string_view porta);
// As formas de nome de porta deste sistema, para as recusas ("COMn, \\.\NOME ou
// /dev/NOME") e os exemplos da ajuda ("COM1, \\.\ttyUSB0, \\.\pts/3").
const char* FormasDePorta();
const char* ExemplosDePorta();
// n de "COMn" (qualquer caixa); 0 quando o nome não é um COM numerado.
int NumeroDoCom(std::string_view porta);
// O mesmo para "LPTn".
int NumeroDoLpt(std::string_view porta);

// Dispositivo de uma porta: "COMn" segue o link <config>/zelq/comN quando existe
// (como os dosdevices do Wine) ou vira /dev/ttyS<n-1>; "\\.\NOME" vira /dev/NOME;
// "LPTn" vira /dev/lp<n-1>; qualquer outro nome fica como está.
std::string CaminhoDaPorta(std::string_view porta);
// Para onde um caminho leva no fim (links resolvidos: "/dev/ttyUSB0"); um link
// quebrado dá o alvo que ele aponta, e qualquer outro caminho fica como está.
std::string CaminhoReal(const std::string& caminho);
// Os testes apontam a pasta do programa para onde está a biblioteca que querem
// usar; vazio volta à pasta do executável.
void DefinirPastaDoPrograma(const std::string& pasta);

} // namespace zelq
