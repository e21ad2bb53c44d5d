#!/usr/bin/env bash
# O .deb desta compilação: construído pelo CPack num lugar à parte, conferido com
# dpkg-deb (campos e conteúdo), extraído e usado: o zelq-ler extraído lê uma
# balança do zelq-sim extraído. Uso: pacote.sh PASTA_DA_COMPILACAO VERSAO
set -euo pipefail
build=$1
versao=$2
tmp=$(mktemp -d)
sim=
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$tmp"' EXIT
falha() { echo "FALHA: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -B "$tmp/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$tmp" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; falha "cpack"; }
deb=$(ls "$tmp"/zelq_"$versao"_*.deb) || falha "nenhum zelq_${versao}_*.deb"

campo() { dpkg-deb -f "$deb" "$1"; }
[ "$(campo Package)" = zelq ] || falha "Package"
[ "$(campo Version)" = "$versao" ] || falha "Version"
[ "$(campo Architecture)" = "$(dpkg --print-architecture)" ] || falha "Architecture"
[ "$(campo Section)" = utils ] || falha "Section"
[ "$(campo Priority)" = optional ] || falha "Priority"
[[ "$(campo Maintainer)" == *"<"*"@"*">" ]] || falha "Maintainer"
for dep in libc6 libqt6widgets6 libstdc++6; do
  [[ "$(campo Depends)" == *"$dep"* ]] || falha "Depends sem $dep: $(campo Depends)"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || falha "Description sem texto longo"

dpkg-deb -c "$deb" | awk '{print $6}' > "$tmp/conteudo"
for f in usr/lib/zelq/zelq usr/lib/zelq/zelq-ler usr/lib/zelq/zelq-sim usr/lib/zelq/libPcScale.so \
         usr/bin/zelq usr/bin/zelq-ler usr/bin/zelq-sim usr/share/applications/zelq.desktop \
         usr/share/icons/hicolor/scalable/apps/zelq.svg usr/share/man/man1/zelq.1.gz \
         usr/share/man/man1/zelq-ler.1.gz usr/share/man/man1/zelq-sim.1.gz \
         usr/share/doc/zelq/copyright usr/share/doc/zelq/changelog.gz; do
  grep -qx "./$f" "$tmp/conteudo" || falha "falta /$f"
done
if grep -v '^\./usr/' "$tmp/conteudo" | grep -qv '^\./$'; then falha "arquivo fora de /usr"; fi

dpkg-deb -x "$deb" "$tmp/raiz"
export XDG_CONFIG_HOME="$tmp/config"
"$tmp/raiz/usr/bin/zelq-sim" --modelo toledo --peso 2.5 > "$tmp/sim.out" 2> /dev/null &
sim=$!
for _ in $(seq 100); do grep -q '^PORTA=' "$tmp/sim.out" && break; sleep 0.1; done
porta=$(sed -n 's/^PORTA=//p' "$tmp/sim.out")
[ -n "$porta" ] || falha "o zelq-sim extraído não anunciou a porta"
saida=$("$tmp/raiz/usr/bin/zelq-ler" --modelo toledo --porta "$porta" --json)
[[ "$saida" == '{"peso":2.5,'* ]] || falha "o zelq-ler extraído leu: $saida"
echo "pacote conferido: $(basename "$deb")"
