#!/usr/bin/env bash
# O libmicrohttpd do Debian (o mesmo código HTTP do Linux) compilado para Windows:
# o pacote-fonte (apt-get source) em DESTINO/fontes, a biblioteca estática em
# DESTINO/lib e os cabeçalhos em DESTINO/include. Uso: libmicrohttpd.sh ARQ DESTINO
# (ARQ: i686 ou x86_64). Não faz nada quando a biblioteca já está lá.
set -euo pipefail
arq=$1
destino=$(realpath -m "$2")
[[ -f "$destino/lib/libmicrohttpd.a" ]] && exit 0
mkdir -p "$destino/fontes"
cd "$destino/fontes"
if ! ls -d libmicrohttpd-*/ >/dev/null 2>&1; then
  apt-get source -qq libmicrohttpd >/dev/null 2>&1 || {
    echo "libmicrohttpd.sh: apt-get source libmicrohttpd falhou (faltam as fontes deb-src?)" >&2
    exit 1
  }
fi
cd libmicrohttpd-*/
./configure -q --host="$arq-w64-mingw32" --prefix="$destino" \
  CC="$arq-w64-mingw32-gcc-posix" \
  --disable-https --disable-doc --disable-examples --disable-curl --disable-nls \
  --enable-static --disable-shared >/dev/null
make -s -j"$(nproc)" -C src/microhttpd >/dev/null
make -s -C src/microhttpd install >/dev/null
make -s -C src/include install >/dev/null
echo "libmicrohttpd para $arq em $destino"
