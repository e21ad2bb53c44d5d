#!/usr/bin/env bash
# Os programas de terminal e o servidor não ligam o Qt nem biblioteca gráfica: um
# PDV sem área de trabalho os instala sem puxar Qt, X11 ou GL.
set -euo pipefail
pasta="$1"
falhou=0
for programa in zelq-ler zelq-sim zelq-servidor zelq-loja; do
  ligadas=$(ldd "$pasta/$programa")
  graficas=$(grep -oE 'libQt6[A-Za-z]*|libX11|libxcb|libGLX|libEGL|libGL\b' <<< "$ligadas" | sort -u || true)
  if [ -n "$graficas" ]; then
    echo "$programa liga bibliotecas gráficas: $graficas"
    falhou=1
  fi
done
# E a janela, sim: a conferência enxerga o que procura (o ldd inteiro antes do
# grep -q, que sairia cedo e mataria o ldd com SIGPIPE).
ligadas=$(ldd "$pasta/zelq")
grep -q libQt6Widgets <<< "$ligadas" || { echo "zelq sem libQt6Widgets?"; falhou=1; }
exit $falhou
