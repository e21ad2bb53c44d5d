#!/usr/bin/env bash
# O libmosquitto do Debian (o mesmo cliente MQTT do Linux) compilado para Windows:
# só a biblioteca cliente, estática, sem TLS (não há OpenSSL para o mingw nos
# pacotes do Debian) e sem as threads dela (o zelq-servidor roda o laço na sua).
# O pacote-fonte (apt-get source) em DESTINO/fontes, a biblioteca em DESTINO/lib e
# o cabeçalho em DESTINO/include. Uso: libmosquitto.sh ARQ DESTINO (ARQ: i686 ou
# x86_64). Não faz nada quando a biblioteca já está lá.
set -euo pipefail
arq=$1
destino=$(realpath -m "$2")
raiz=$(cd "$(dirname "$0")/../.." && pwd)
[[ -f "$destino/lib/libmosquitto.a" ]] && exit 0
mkdir -p "$destino/fontes"
cd "$destino/fontes"
if ! ls -d mosquitto-*/ >/dev/null 2>&1; then
  apt-get source -qq mosquitto >/dev/null 2>&1 || {
    echo "libmosquitto.sh: apt-get source mosquitto falhou (faltam as fontes deb-src?)" >&2
    exit 1
  }
fi
fontes=$(realpath mosquitto-*/)
cmake -S "$fontes" -B "$destino/compilacao" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw.cmake" -DZELQ_ARQUITETURA_WINDOWS="$arq" \
  -DCMAKE_BUILD_TYPE=Release -DWITH_STATIC_LIBRARIES=ON -DWITH_TLS=OFF -DWITH_TLS_PSK=OFF \
  -DWITH_THREADING=OFF -DWITH_CJSON=OFF -DWITH_CLIENTS=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF \
  -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF -DWITH_SOCKS=OFF -DWITH_SRV=OFF \
  -DWITH_UNIX_SOCKETS=OFF >/dev/null
cmake --build "$destino/compilacao" --target libmosquitto_static >/dev/null
mkdir -p "$destino/lib" "$destino/include"
cp "$destino/compilacao/lib/libmosquitto_static.a" "$destino/lib/libmosquitto.a"
cp "$fontes/include/mosquitto.h" "$destino/include/"
echo "libmosquitto para $arq em $destino"
