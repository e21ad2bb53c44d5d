#!/usr/bin/env bash
# Os testes do Windows no Wine: test_windows.exe e, de ponta a ponta, o
# zelq-ler.exe lendo o zelq-sim (Linux) por uma porta COM do Wine ligada ao pty
# do simulador. Uso: tests/windows/wine.sh PASTA_DOS_EXE PASTA_DO_ZELQ_SIM
#
# Segurança: o Wine liga com1… a /dev/ttyS0…, e aqui /dev/ttyS0 é o console da
# máquina. Tudo roda num espaço de montagem próprio (unshare -m) com cada
# /dev/ttyS* montado sobre /dev/null, e com um prefixo do Wine só nosso. Sem
# como fazer isso (sem root), os testes são pulados dizendo o porquê.
set -euo pipefail

EXE=$(realpath "$1")
SIM=$(realpath "$2")/zelq-sim
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver64}

if [[ "${ZELQ_NO_ESPACO_PROPRIO:-}" != 1 ]]; then
  if ! unshare -m --propagation private true 2>/dev/null; then
    echo "wine.sh: pulado: sem como criar um espaço de montagem próprio (unshare -m exige root);" \
         "o Wine nunca roda sem os /dev/ttyS* isolados" >&2
    exit 0
  fi
  exec unshare -m --propagation private env ZELQ_NO_ESPACO_PROPRIO=1 "$0" "$@"
fi

for t in /dev/ttyS*; do
  [[ -e "$t" ]] && mount --bind /dev/null "$t"
done
# Conferido antes de qualquer Wine: um ttyS que não virou /dev/null para tudo.
for t in /dev/ttyS*; do
  if [[ -e "$t" && "$(stat -c %t:%T "$t")" != "$(stat -c %t:%T /dev/null)" ]]; then
    echo "wine.sh: $t não está isolado; o Wine não roda" >&2
    exit 1
  fi
done

export WINEPREFIX="$EXE/../wine-prefixo" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# O wineserver à parte, calado: o que ele despeja ao terminar não é saída do teste.
servidor() { "$WINESERVER" -p >/dev/null 2>&1 & }
servidor
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  "$WINE" wineboot -i >/dev/null 2>&1
fi
TMPD=$(mktemp -d)
SIMS=()
fim() {
  for p in "${SIMS[@]}"; do kill "$p" 2>/dev/null || true; done
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -rf "$TMPD"
}
trap fim EXIT

falhas=0
confere() { # nome, esperado (regex), obtido
  if [[ "$3" =~ $2 ]]; then
    echo "ok: $1"
  else
    echo "FALHOU: $1: esperava /$2/, veio: $3" >&2
    falhas=$((falhas + 1))
  fi
}

echo "== test_windows.exe"
# Fora: o que compara o texto do sistema do Linux ("Permission denied"); no
# Windows o texto é o dele, e o comportamento é conferido igual.
if ! "$WINE" "$EXE/test_windows.exe" --gtest_brief=1 \
  --gtest_filter=-CfgBalanca.ArquivoQueNaoAceitaAsChavesQueFaltamAindaLe; then
  falhas=$((falhas + 1))
fi

# Um simulador por modelo, cada um na sua COM.
export XDG_CONFIG_HOME="$TMPD/config"
n=5
declare -A COM
for modelo in toledo filizola; do
  "$SIM" --modelo "$modelo" --peso 1.25 > "$TMPD/$modelo.porta" 2>/dev/null &
  SIMS+=($!)
  for _ in $(seq 50); do [[ -s "$TMPD/$modelo.porta" ]] && break; sleep 0.1; done
  dev=/dev/$(head -1 "$TMPD/$modelo.porta" | sed 's/^PORTA=\\\\\.\\//')
  "$WINE" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /d "$dev" /f >/dev/null 2>&1
  COM[$modelo]="COM$n"
  n=$((n + 1))
done
# As portas do registro valem a partir do próximo wineserver.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
servidor

for modelo in toledo filizola; do
  porta=${COM[$modelo]}
  for pausa in "" "--pausa-fixa"; do
    saida=$("$WINE" "$EXE/zelq-ler.exe" --modelo "$modelo" --porta "$porta" --json --leituras 3 $pausa | tr -d '\r')
    confere "$modelo $porta ${pausa:-adaptativa}: três leituras de 1,25 kg" \
      '^(\{"peso":1\.25,[^\n]*"estado":"sbEstavel"[^\n]*\}
?){3}$' "$saida"
  done
  # Velocidade errada: falha, nunca um peso.
  saida=$("$WINE" "$EXE/zelq-ler.exe" --modelo "$modelo" --porta "$porta" --json --bps 4800 | tr -d '\r')
  confere "$modelo $porta a 4800 bps: falha" '^\{"peso":-9,.*"estado":"sbFalha"' "$saida"
done
saida=$("$WINE" "$EXE/zelq-ler.exe" --porta COM200 2>&1 | tr -d '\r' || true)
confere "COM200: a porta não existe" 'A porta não existe' "$saida"
saida=$("$WINE" "$EXE/zelq-ler.exe" --portas | tr -d '\r')
confere "--portas lista a COM do simulador" "${COM[toledo]}" "$saida"

echo "== zelq-servidor.exe"
porta_http=$((20000 + RANDOM % 20000))
"$WINE" "$EXE/zelq-servidor.exe" --porta "${COM[toledo]}" --escutar "127.0.0.1:$porta_http" \
  > "$TMPD/servidor.log" 2>&1 &
servidor_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "127.0.0.1:$porta_http/saude" && break
  sleep 0.1
done
for _ in $(seq 50); do
  saida=$(curl -s "127.0.0.1:$porta_http/peso")
  [[ "$saida" == *'"peso":1.25'* ]] && break
  sleep 0.1
done
confere "servidor: /peso dá 1,25 kg" '^\{"peso":1\.25,.*"estado":"sbEstavel"' "$saida"
saida=$(curl -s "127.0.0.1:$porta_http/saude")
confere "servidor: /saude com a porta aberta" '"porta":"'"${COM[toledo]}"'".*"aberta":true' "$saida"
saida=$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: exemplo.com' "127.0.0.1:$porta_http/peso")
confere "servidor: Host de fora é recusado" '^403$' "$saida"
# Ctrl+C termina pelo caminho limpo.
kill -INT "$servidor_pid"
for _ in $(seq 100); do kill -0 "$servidor_pid" 2>/dev/null || break; sleep 0.1; done
saida=$(tr -d '\r' < "$TMPD/servidor.log")
confere "servidor: Ctrl+C termina limpo" 'servindo Toledo em COM[0-9]+.*terminando\.' "$(echo $saida)"

if ((falhas > 0)); then
  echo "wine.sh: $falhas falha(s)" >&2
  exit 1
fi
echo "wine.sh: tudo certo"
