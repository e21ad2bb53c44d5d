// O separador decimal do usuário sem biblioteca de interface: o nome do locale
// numérico que o ambiente dá (na ordem do POSIX) e o separador desse locale. As
// máquinas que rodam o ZELQ muitas vezes não têm os locales da glibc compilados,
// e então localeconv() diz "." mesmo sob pt_BR.UTF-8: a tabela de idiomas decide.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zelq {

// LC_ALL, senão LC_NUMERIC, senão LANG: o primeiro que não está vazio; "C" sem
// nenhum. 'ambiente' é o getenv (os testes dão o seu).
std::string LocaleNumerico(const std::function<const char*(const char*)>& ambiente);

// "pt_BR.UTF-8" -> ','; "en_US" -> '.'; "C" e "POSIX" -> '.'. Pelo locale
// compilado quando a glibc o tem, senão pela tabela de idiomas.
char SeparadorDoLocale(std::string_view nome);

// O separador que o próprio sistema dá a esse locale, quando o tem compilado; 0
// quando não o tem (a tabela decide).
char SeparadorCompilado(const std::string& nome);

// O deste processo.
char SeparadorDoSistema();

} // namespace zelq
