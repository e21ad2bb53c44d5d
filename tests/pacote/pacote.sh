#!/usr/bin/env bash
# O .deb desta compilação: construído pelo CPack num lugar à parte, conferido com
# dpkg-deb (campos e conteúdo), extraído e usado: o zelq-ler extraído lê uma
# balança do zelq-sim extraído. Uso: pacote.sh PASTA_DA_COMPILACAO VERSAO
set -euo pipefail
build=$1
versao=$2
tmp=$(mktemp -d)
sim=
srv=
trap '[ -n "$srv" ] && kill "$srv" 2>/dev/null; [ -n "$sim" ] && kill "$sim" 2>/dev/null; rm -rf "$tmp"' EXIT
falha() { echo "FALHA: $*" >&2; exit 1; }

cd "$build"
cpack -G DEB -B "$tmp/cpack" -D CPACK_OUTPUT_FILE_PREFIX="$tmp" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; falha "cpack"; }
deb=$(ls "$tmp"/zelq_"$versao"_*.deb) || falha "nenhum zelq_${versao}_*.deb"
ferramentas=$(ls "$tmp"/zelq-ferramentas_"$versao"_*.deb) ||
  falha "nenhum zelq-ferramentas_${versao}_*.deb"

for pacote in "$deb" "$ferramentas"; do
  campo() { dpkg-deb -f "$pacote" "$1"; }
  [ "$(campo Version)" = "$versao" ] || falha "Version"
  [ "$(campo Architecture)" = "$(dpkg --print-architecture)" ] || falha "Architecture"
  [ "$(campo Section)" = utils ] || falha "Section"
  [ "$(campo Priority)" = optional ] || falha "Priority"
  [[ "$(campo Maintainer)" == *"<"*"@"*">" ]] || falha "Maintainer"
  [ "$(campo Description | wc -l)" -ge 3 ] || falha "Description sem texto longo"
done
campo() { dpkg-deb -f "$deb" "$1"; }
[ "$(campo Package)" = zelq ] || falha "Package"
for dep in libc6 libqt6widgets6 libstdc++6 qt6-translations-l10n; do
  [[ "$(campo Depends)" == *"$dep"* ]] || falha "Depends sem $dep: $(campo Depends)"
done
[[ "$(campo Recommends)" == *zelq-ferramentas* ]] || falha "zelq não recomenda zelq-ferramentas"
# A libPcScale.so fica numa pasta própria: nenhum script que só chama o ldconfig.
dpkg-deb -e "$deb" "$tmp/controle"
for script in postinst postrm; do
  [ ! -e "$tmp/controle/$script" ] || falha "zelq traz um $script: $(cat "$tmp/controle/$script")"
done
# As ferramentas instalam num PDV sem área de trabalho: nada do Qt em Depends.
campo() { dpkg-deb -f "$ferramentas" "$1"; }
[ "$(campo Package)" = zelq-ferramentas ] || falha "Package das ferramentas"
for dep in libc6 libstdc++6 libmicrohttpd12 libmosquitto1; do
  [[ "$(campo Depends)" == *"$dep"* ]] || falha "zelq-ferramentas: Depends sem $dep: $(campo Depends)"
done
if [[ "$(campo Depends)" =~ libqt6|libx11|libxcb|libgl|libopengl|libegl ]]; then
  falha "zelq-ferramentas depende do Qt ou de biblioteca gráfica: $(campo Depends)"
fi

conteudo() { dpkg-deb -c "$1" | awk '{print $6}'; }
conteudo "$deb" > "$tmp/conteudo"
for f in usr/lib/zelq/zelq usr/lib/zelq/libPcScale.so usr/bin/zelq \
         usr/share/applications/zelq.desktop usr/share/icons/hicolor/scalable/apps/zelq.svg \
         usr/share/man/man1/zelq.1.gz usr/share/doc/zelq/copyright usr/share/doc/zelq/changelog.gz; do
  grep -qx "./$f" "$tmp/conteudo" || falha "zelq: falta /$f"
done
conteudo "$ferramentas" > "$tmp/conteudo-ferramentas"
for f in usr/lib/zelq/zelq-ler usr/lib/zelq/zelq-sim usr/lib/zelq/zelq-servidor usr/bin/zelq-ler \
         usr/bin/zelq-sim usr/bin/zelq-servidor usr/lib/zelq/zelq-loja usr/bin/zelq-loja \
         usr/share/man/man1/zelq-loja.1.gz usr/lib/systemd/user/zelq-servidor.service \
         usr/lib/systemd/system/zelq-servidor.service \
         usr/share/man/man1/zelq-ler.1.gz usr/share/man/man1/zelq-sim.1.gz \
         usr/share/man/man1/zelq-servidor.1.gz usr/share/doc/zelq-ferramentas/copyright \
         usr/share/doc/zelq-ferramentas/changelog.gz; do
  grep -qx "./$f" "$tmp/conteudo-ferramentas" || falha "zelq-ferramentas: falta /$f"
done
# Nenhum arquivo nos dois pacotes ao mesmo tempo (fora as pastas).
comum=$(comm -12 <(grep -v '/$' "$tmp/conteudo" | sort) <(grep -v '/$' "$tmp/conteudo-ferramentas" | sort))
[ -z "$comum" ] || falha "nos dois pacotes: $comum"
if cat "$tmp/conteudo" "$tmp/conteudo-ferramentas" | grep -v '^\./usr/' | grep -qv '^\./$'; then
  falha "arquivo fora de /usr"
fi

dpkg-deb -x "$ferramentas" "$tmp/raiz"
dpkg-deb -x "$deb" "$tmp/raiz"
export XDG_CONFIG_HOME="$tmp/config"
"$tmp/raiz/usr/bin/zelq-sim" --modelo toledo --peso 2.5 > "$tmp/sim.out" 2> /dev/null &
sim=$!
for _ in $(seq 100); do grep -q '^PORTA=' "$tmp/sim.out" && break; sleep 0.1; done
porta=$(sed -n 's/^PORTA=//p' "$tmp/sim.out")
[ -n "$porta" ] || falha "o zelq-sim extraído não anunciou a porta"
saida=$("$tmp/raiz/usr/bin/zelq-ler" --modelo toledo --porta "$porta" --json)
[[ "$saida" == '{"peso":2.5,'* ]] || falha "o zelq-ler extraído leu: $saida"
# O zelq-servidor extraído serve a mesma balança (HTTP pelo /dev/tcp do bash).
"$tmp/raiz/usr/bin/zelq-servidor" --modelo toledo --porta "$porta" --escutar 127.0.0.1:0 \
  2> "$tmp/srv.err" &
srv=$!
for _ in $(seq 100); do grep -q 'em http://' "$tmp/srv.err" && break; sleep 0.1; done
endereco=$(grep -o '127\.0\.0\.1:[0-9]*' "$tmp/srv.err") || falha "servidor: $(cat "$tmp/srv.err")"
corpo=
for _ in $(seq 50); do
  exec 3<> "/dev/tcp/${endereco%:*}/${endereco#*:}"
  printf 'GET /peso HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n' >&3
  corpo=$(cat <&3 | tail -n 1)
  exec 3>&-
  [[ "$corpo" == '{"peso":2.5,'* ]] && break
  sleep 0.1
done
[[ "$corpo" == '{"peso":2.5,'* ]] || falha "o zelq-servidor extraído serviu: $corpo"
# O zelq-loja extraído começa e diz o que faz (a página vem dentro dele).
"$tmp/raiz/usr/bin/zelq-loja" --help | grep -q '^Uso: zelq-loja' || falha "o zelq-loja extraído"
grep -q '^ExecStart=/usr/bin/zelq-servidor$' "$tmp/raiz/usr/lib/systemd/user/zelq-servidor.service" ||
  falha "ExecStart do serviço"

# O serviço da máquina: o systemd o aceita sem aviso nenhum (com as unidades do
# sistema ao lado, numa raiz à parte), e a exposição fica em 2,0 ou menos.
unidade=usr/lib/systemd/system/zelq-servidor.service
grep -q '^ExecStart=/usr/bin/zelq-servidor --ini /etc/zelq/ZELQ.INI$' "$tmp/raiz/$unidade" ||
  falha "ExecStart do serviço da máquina"
if command -v systemd-analyze > /dev/null; then
  cp -rn /usr/lib/systemd/system/. "$tmp/raiz/usr/lib/systemd/system/"
  saida=$(cd "$tmp" && systemd-analyze verify --man=no --root="$tmp/raiz" zelq-servidor.service 2>&1) ||
    falha "systemd-analyze verify: $saida"
  [ -z "$saida" ] || falha "systemd-analyze verify avisa: $saida"
  nota=$(cd "$tmp" && systemd-analyze security --offline=yes --root="$tmp/raiz" zelq-servidor.service |
    sed -n 's/.*exposure level for zelq-servidor.service: \([0-9.]*\).*/\1/p')
  [ -n "$nota" ] || falha "systemd-analyze security sem nota"
  awk -v n="$nota" 'BEGIN { exit !(n <= 2.0) }' || falha "exposição do serviço: $nota (o alvo é 2,0)"
  echo "serviço da máquina: exposição $nota"
else
  falha "falta o systemd-analyze (pacote systemd)"
fi
# Os scripts do zelq-ferramentas: válidos, e sem sudo o postinst não cria nada.
dpkg-deb -e "$ferramentas" "$tmp/controle-ferramentas"
for script in postinst prerm postrm; do
  [ -x "$tmp/controle-ferramentas/$script" ] || falha "zelq-ferramentas sem $script executável"
  sh -n "$tmp/controle-ferramentas/$script" || falha "$script não é sh válido"
done
mkdir -p "$tmp/dpkgroot"
env -u SUDO_USER DPKG_ROOT="$tmp/dpkgroot" PATH="/usr/sbin:/usr/bin:/sbin:/bin" \
  sh "$tmp/controle-ferramentas/postinst" configure > /dev/null
[ ! -e "$tmp/dpkgroot/etc/zelq" ] || falha "postinst sem sudo criou /etc/zelq"
echo "pacotes conferidos: $(basename "$deb") $(basename "$ferramentas")"
