#!/usr/bin/env bash
# Os programas de terminal e o servidor não ligam nenhuma biblioteca gráfica: um
# PDV sem área de trabalho os instala sem puxar Qt Gui, Widgets, X11 ou GL.
set -euo pipefail
pasta="$1"
falhou=0
for programa in zelq-ler zelq-sim zelq-servidor; do
  graficas=$(ldd "$pasta/$programa" | grep -oE 'libQt6(Gui|Widgets|OpenGL|DBus)|libX11|libxcb|libGLX|libEGL|libGL\b' | sort -u || true)
  if [ -n "$graficas" ]; then
    echo "$programa liga bibliotecas gráficas: $graficas"
    falhou=1
  fi
done
# E a janela, sim: a conferência enxerga o que procura.
ldd "$pasta/zelq" | grep -q libQt6Widgets || { echo "zelq sem libQt6Widgets?"; falhou=1; }
exit $falhou
