#!/usr/bin/env bash
# Os testes do Windows no Wine: test_windows.exe e, de ponta a ponta, o
# zelq-ler.exe, o zelq-servidor.exe (também como serviço) e a janela zelq.exe
# lendo o zelq-sim (Linux) por uma porta COM do Wine ligada ao pty do simulador;
# a janela com a PcScale.dll simulada; o instalador e o desinstalador. A janela roda num Xvfb
# próprio, e as imagens dela ficam em PASTA_DOS_EXE/../imagens-wine.
# Uso: tests/windows/wine.sh PASTA_DOS_EXE PASTA_DO_ZELQ_SIM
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
# Um Xvfb só nosso para as janelas (o Wine guarda a tela na partida do wineserver).
if ! command -v Xvfb >/dev/null; then
  echo "wine.sh: falta o Xvfb (pacote xvfb, instalado pelo make deps)" >&2
  exit 1
fi
for tela in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$tela ]] || break; done
Xvfb ":$tela" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$tela ]] && break; sleep 0.1; done
export DISPLAY=":$tela"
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
  kill "$XVFB" 2>/dev/null || true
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
# O Toledo do simulador servido em 127.0.0.1:PORTA: 1,25 kg em /peso, a porta aberta
# em /saude. Uso: serve_o_toledo "quem" PORTA
serve_o_toledo() {
  local saida
  for _ in $(seq 50); do
    saida=$(curl -s "127.0.0.1:$2/peso")
    [[ "$saida" == *'"peso":1.25'* ]] && break
    sleep 0.1
  done
  confere "$1: /peso dá 1,25 kg" '^\{"peso":1\.25,.*"estado":"sbEstavel"' "$saida"
  saida=$(curl -s "127.0.0.1:$2/saude")
  confere "$1: /saude com a porta aberta" '"porta":"'"${COM[toledo]}"'".*"aberta":true' "$saida"
}
serve_o_toledo servidor "$porta_http"
saida=$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: exemplo.com' "127.0.0.1:$porta_http/peso")
confere "servidor: Host de fora é recusado" '^403$' "$saida"
# Ctrl+C termina pelo caminho limpo.
kill -INT "$servidor_pid"
for _ in $(seq 100); do kill -0 "$servidor_pid" 2>/dev/null || break; sleep 0.1; done
saida=$(tr -d '\r' < "$TMPD/servidor.log")
confere "servidor: Ctrl+C termina limpo" 'servindo Toledo em COM[0-9]+.*terminando\.' "$(echo $saida)"

echo "== zelq-servidor.exe no broker MQTT"
# O mesmo publicador do Linux, do Wine para um mosquitto do Linux no loopback,
# com a configuração por --ini.
porta_mqtt=$((20000 + RANDOM % 20000))
printf 'listener %s 127.0.0.1\npersistence false\nallow_anonymous true\nuser %s\n' \
  "$porta_mqtt" "$(id -un)" > "$TMPD/mosquitto.conf"
mosquitto -c "$TMPD/mosquitto.conf" > "$TMPD/mosquitto.log" 2>&1 &
SIMS+=($!)
for _ in $(seq 50); do (exec 3<> "/dev/tcp/127.0.0.1/$porta_mqtt") 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -h 127.0.0.1 -p "$porta_mqtt" -t 'zelq/loja1/wine/#' -v > "$TMPD/mqtt.out" 2>&1 &
SIMS+=($!)
sleep 0.3
# O zelq-loja.exe assina a mesma loja e mostra o caixa do Wine.
porta_loja=$((porta_http + 2))
"$WINE" "$EXE/zelq-loja.exe" --mqtt "mqtt://127.0.0.1:$porta_mqtt" --loja loja1 \
  --escutar "127.0.0.1:$porta_loja" > "$TMPD/loja.log" 2>&1 &
loja_pid=$!
# O caixa do Wine como o zelq-loja o mostra: até ele chegar ao texto dado.
caixa_na_loja() {
  local saida
  for _ in $(seq 100); do
    saida=$(curl -s "127.0.0.1:$porta_loja/api/caixas")
    [[ "$saida" == *"$1"* ]] && break
    sleep 0.1
  done
  echo "$saida"
}
printf '[BALANCA]\r\nMODELO=TOLEDO\r\nPORTA=%s\r\n[MQTT]\r\nSERVIDOR=mqtt://127.0.0.1:%s\r\nLOJA=loja1\r\nCAIXA=wine\r\n' \
  "${COM[toledo]}" "$porta_mqtt" > "$TMPD/mqtt.ini"
ini_w=$("$WINE" winepath -w "$TMPD/mqtt.ini" 2>/dev/null | tr -d '\r')
"$WINE" "$EXE/zelq-servidor.exe" --ini "$ini_w" --escutar "127.0.0.1:$((porta_http + 1))" \
  > "$TMPD/servidor-mqtt.log" 2>&1 &
servidor_pid=$!
for _ in $(seq 100); do grep -q '^zelq/loja1/wine/leitura {"peso":1.25' "$TMPD/mqtt.out" && break; sleep 0.1; done
confere "MQTT: online e a leitura de 1,25 kg" \
  'zelq/loja1/wine/estado online.*zelq/loja1/wine/leitura \{"peso":1\.25,' "$(tr '\n' ' ' < "$TMPD/mqtt.out")"
saida=$(caixa_na_loja '"estado":"Estável"')
confere "zelq-loja.exe: o caixa do Wine estável, 01,250 kg" \
  '"caixa":"wine","estado":"Estável","atrasado":false,"ordem":6,"peso":"01,250 kg"' "$saida"
saida=$(curl -s "127.0.0.1:$porta_loja/" | tr -d '\r')
confere "zelq-loja.exe: a página de dentro do programa" '<title>ZELQ — balanças da loja</title>' "$saida"
kill -INT "$servidor_pid"
for _ in $(seq 100); do kill -0 "$servidor_pid" 2>/dev/null || break; sleep 0.1; done
sleep 0.3
confere "MQTT: offline ao parar" 'zelq/loja1/wine/estado offline$' "$(tr -d '\r' < "$TMPD/mqtt.out")"
saida=$(caixa_na_loja '"estado":"Desligado"')
confere "zelq-loja.exe: o caixa parado vira Desligado" '"caixa":"wine","estado":"Desligado"' "$saida"
kill -INT "$loja_pid"
for _ in $(seq 100); do kill -0 "$loja_pid" 2>/dev/null || break; sleep 0.1; done
confere "zelq-loja.exe: Ctrl+C termina limpo" 'assinando zelq/loja1/\+/#.*terminando\.' \
  "$(tr -d '\r' < "$TMPD/loja.log" | tr '\n' ' ')"
sed -i 's|mqtt://|mqtts://|' "$TMPD/mqtt.ini"
saida=$("$WINE" "$EXE/zelq-servidor.exe" --ini "$ini_w" --escutar 127.0.0.1:0 2>&1 | tr -d '\r' || true)
confere "MQTT: mqtts:// recusado na partida, dizendo por quê" 'ainda não fala TLS' "$saida"

echo "== zelq.exe (a janela)"
IMAGENS=$(realpath -m "$EXE/../imagens-wine")
rm -rf "$IMAGENS" && mkdir -p "$IMAGENS"
imagens_w=$("$WINE" winepath -w "$IMAGENS" 2>/dev/null | tr -d '\r')
appdata=$("$WINE" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
ini_dir=$("$WINE" winepath -u "$appdata\\ZELQ" 2>/dev/null | tr -d '\r')
mkdir -p "$ini_dir"
# O ZELQ.INI de quem configurou a interface "Serial" para o simulador Toledo.
printf '[BALANCA]\r\nMODELO=TOLEDO\r\nPORTA=%s\r\nBPS=9600\r\nBITS=8\r\nPARIDADE=\r\nSTOP_BITS=1\r\n' \
  "${COM[toledo]}" > "$ini_dir/ZELQ.INI"
[[ "${COM[toledo]}" == COM5 ]] || { echo "wine.sh: o Toledo devia estar em COM5" >&2; exit 1; }
for cenario in pcscale serial; do
  if "$WINE" "$EXE/dirigir_janela.exe" "$EXE/zelq.exe" "$imagens_w" "$cenario" \
    > "$TMPD/janela-$cenario.log" 2>&1; then
    echo "ok: janela com \"$cenario\" ($(grep -c '^ok:' "$TMPD/janela-$cenario.log") conferências;" \
      "$(grep -o 'abriu em [0-9]* ms' "$TMPD/janela-$cenario.log"))"
  else
    tr -d '\r' < "$TMPD/janela-$cenario.log" >&2
    falhas=$((falhas + 1))
  fi
done
# Um zelq.exe sem a PcScale.dll ao lado, rodando na pasta que tem uma: a
# biblioteca nunca vem da pasta atual nem do caminho de busca. Este roda com a tela
# a 144 dpi: a janela cresce na mesma proporção.
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
servidor
mkdir -p "$TMPD/sem-dll"
cp "$EXE/zelq.exe" "$TMPD/sem-dll/"
if "$WINE" "$EXE/dirigir_janela.exe" "$("$WINE" winepath -w "$TMPD/sem-dll/zelq.exe" | tr -d '\r')" \
  "$imagens_w" sem-dll "$("$WINE" winepath -w "$EXE" | tr -d '\r')" > "$TMPD/janela-sem-dll.log" 2>&1; then
  echo "ok: janela sem a PcScale.dll na pasta dela: não carrega a da pasta atual;" \
    "$(grep -o 'a [0-9]* dpi' "$TMPD/janela-sem-dll.log" | head -1)"
else
  tr -d '\r' < "$TMPD/janela-sem-dll.log" >&2
  falhas=$((falhas + 1))
fi
"$WINE" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
ls "$IMAGENS"

echo "== serviço ZELQServidor"
# O sc.exe do Wine não tem query: o estado vem do consultar_servico.exe, pela
# mesma chamada (QueryServiceStatusEx). O que o Wine não faz (a conta
# LocalService de fato, a volta depois de uma queda, o Visualizador de Eventos)
# fica para um Windows; aqui, o que é nosso: o registro, os estados, o fim limpo.
estado() { "$WINE" "$EXE/consultar_servico.exe" estado ZELQServidor 2>/dev/null | tr -d '\r'; }
# O ZELQ.INI da máquina nasce da cópia do do usuário: o Toledo em COM5.
printf '[BALANCA]\r\nMODELO=TOLEDO\r\nPORTA=%s\r\nBPS=9600\r\nBITS=8\r\nPARIDADE=\r\nSTOP_BITS=1\r\n' \
  "${COM[toledo]}" > "$ini_dir/ZELQ.INI"
maquina="$WINEPREFIX/drive_c/ProgramData/ZELQ"
rm -rf "$maquina"
porta_http=$((20000 + RANDOM % 20000))
saida=$("$WINE" "$EXE/zelq-servidor.exe" --instalar-servico --escutar "127.0.0.1:$porta_http" 2>&1 |
  tr -d '\r')
confere "--instalar-servico: instalado e rodando" 'instalado e rodando, com C:\\ProgramData\\ZELQ\\ZELQ.INI' "$saida"
saida=$(estado)
confere "serviço: RUNNING, automático, LocalService" \
  'ESTADO=RUNNING.*INICIO=AUTO.*CONTA=NT AUTHORITY\\LocalService' "$(echo $saida)"
confere "serviço: a linha de comando leva o arquivo da máquina e as opções" \
  'LINHA=.*zelq-servidor.exe --servico --ini C:\\ProgramData\\ZELQ\\ZELQ.INI --escutar 127.0.0.1:'"$porta_http" \
  "$saida"
confere "serviço: o ZELQ.INI da máquina é a cópia do do usuário, completada" \
  "PORTA=${COM[toledo]}.*\\[SERVIDOR\\]" "$(tr -d '\r' < "$maquina/ZELQ.INI" | tr '\n' ' ')"
# Sem --porta: a COM do Toledo veio do arquivo da máquina.
serve_o_toledo "serviço, pela COM do arquivo da máquina" "$porta_http"
saida=$("$WINE" reg query 'HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\ZELQ' 2>&1 | tr -d '\r')
confere "serviço: a origem ZELQ do Visualizador de Eventos aponta o zelq-servidor.exe" \
  'EventMessageFile[[:space:]]+REG_EXPAND_SZ[[:space:]]+.*zelq-servidor\.exe' "$saida"
exe_w=$("$WINE" winepath -w "$EXE/zelq-servidor.exe" 2>/dev/null | tr -d '\r')
for id in 0x40000001 0x80000002 0xC0000003; do
  saida=$("$WINE" "$EXE/consultar_servico.exe" mensagem "$exe_w" "$id" "a balança voltou a responder pela porta." | tr -d '\r')
  confere "serviço: o evento $id é a frase, sem mais nada" '^TEXTO=a balança voltou a responder pela porta\.$' "$saida"
done
# Quem espera um item quando o serviço para recebe o 504 "parando".
curl -s -w ' %{http_code}' "127.0.0.1:$porta_http/peso?estavel=1&depois=ultima&espera=10000" \
  > "$TMPD/espera" &
espera=$!
sleep 1
saida=$("$WINE" net stop ZELQServidor 2>&1 | tr -d '\r')
wait "$espera" || true
confere "serviço: net stop" 'stopped successfully' "$saida"
confere "serviço: quem esperava um item recebe 504 parando" 'O servidor está parando.* 504$' "$(cat "$TMPD/espera")"
saida=$(estado)
confere "serviço: STOPPED com saída limpa" 'ESTADO=STOPPED SAIDA=0 SAIDA_PROPRIA=0' "$(echo $saida)"
"$WINE" net start ZELQServidor >/dev/null 2>&1 || true
confere "serviço: net start" 'ESTADO=RUNNING' "$(estado)"
# Quanto o fim leva, do STOP ao STOPPED (o net.exe do Wine soma o tempo dele).
saida=$("$WINE" "$EXE/consultar_servico.exe" parar ZELQServidor | tr -d '\r')
confere "serviço: STOP chega a STOPPED (em $(sed -n 's/^PARADO_MS=//p' <<< "$saida") ms)" \
  'ESTADO=STOPPED' "$saida"
saida=$("$WINE" "$EXE/zelq-servidor.exe" --remover-servico 2>&1 | tr -d '\r')
confere "--remover-servico" 'parado e removido' "$saida"
confere "serviço: removido" '^ERRO=1060$' "$(estado)"
confere "serviço: o ZELQ.INI da máquina fica" 'MODELO=TOLEDO' "$(cat "$maquina/ZELQ.INI" 2>/dev/null)"
saida=$("$WINE" "$EXE/zelq-servidor.exe" --servico 2>&1 | tr -d '\r' || true)
confere "--servico fora do gerenciador: recusado" 'opção que o gerenciador de serviços usa' "$saida"

echo "== zelq-setup.exe"
MENU="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Testador de Balanças ZELQ.lnk"
CHAVE='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZELQ'
"$WINE" "$EXE/zelq-setup.exe" /S >/dev/null 2>&1 || true
# A pasta que o instalador registrou: "Program Files (x86)\ZELQ" com o de 32 bits
# da loja; "Program Files\ZELQ" com este, de 64 bits, o que o Wine daqui roda.
pasta_w=$("$WINE" reg query "$CHAVE" /v InstallLocation 2>/dev/null | tr -d '\r' |
  sed -n 's/.*REG_SZ[[:space:]]*//p')
confere "instalador: a pasta em Program Files" '^C:\\Program Files( \(x86\))?\\ZELQ$' "$pasta_w"
PF=$("$WINE" winepath -u "${pasta_w:-C:\\nenhuma}" 2>/dev/null | tr -d '\r')
PF=${PF%/}
presentes=$(cd "$PF" 2>/dev/null && ls | tr '\n' ' ' || true)
confere "instalador /S: os programas na pasta" \
  'LEIAME.md PcScale.dll desinstalar.exe zelq-ler.exe zelq-loja.exe zelq-servidor.exe zelq.exe' "$presentes"
confere "instalador: o atalho no menu Iniciar" 'sim' "$([[ -f "$MENU" ]] && echo sim)"
# O reg.exe escreve na página de código do console: o "ç" não é conferido.
saida=$("$WINE" reg query "$CHAVE" /v DisplayName 2>/dev/null | tr -d '\r' | LC_ALL=C tr -c '[:print:]\n' '?')
confere "instalador: registrado em Aplicativos" 'DisplayName[[:space:]]+REG_SZ[[:space:]]+Testador de Balan.+as ZELQ' "$saida"
confere "instalador /S: sem o serviço" '^ERRO=1060$' "$(estado)"
# A loja troca a PcScale.dll pela do fabricante: reinstalar não a troca de volta.
# Reinstalado com /SERVICO: o serviço instalado e rodando, na porta padrão.
printf 'biblioteca do fabricante' > "$PF/PcScale.dll"
"$WINE" "$EXE/zelq-setup.exe" /S /SERVICO >/dev/null 2>&1 || true
confere "reinstalar mantém a PcScale.dll do fabricante" '^biblioteca do fabricante$' \
  "$(cat "$PF/PcScale.dll")"
saida=$(estado)
confere "instalador /S /SERVICO: o serviço rodando do Program Files" \
  'ESTADO=RUNNING.*LINHA="C:\\Program Files( \(x86\))?\\ZELQ\\zelq-servidor.exe" --servico' "$(echo $saida)"
for _ in $(seq 50); do curl -s -o /dev/null "127.0.0.1:8089/saude" && break; sleep 0.1; done
confere "instalador /S /SERVICO: /saude em 127.0.0.1:8089" '"porta":"'"${COM[toledo]}"'"' \
  "$(curl -s 127.0.0.1:8089/saude)"
# Atualizar com o serviço rodando: ele para para a troca dos arquivos e volta
# (outro processo, com as opções que tinha).
antes=$(estado | sed -n 's/^PID=//p')
# Com /ORIGENS e /POLITICA: ORIGENS no ZELQ.INI da máquina e a política dos
# navegadores depois da que o administrador já tinha.
CHROME='HKLM\SOFTWARE\Policies\Google\Chrome\LocalNetworkAccessAllowedForUrls'
EDGE='HKLM\SOFTWARE\Policies\Microsoft\Edge\LocalNetworkAccessAllowedForUrls'
lista() { "$WINE" reg query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^[[:space:]]*\([0-9]*\)[[:space:]]*REG_SZ[[:space:]]*/\1=/p' | tr '\n' ' '; }
"$WINE" reg add "$CHROME" /v 1 /t REG_SZ /d https://intranet.exemplo /f >/dev/null 2>&1
"$WINE" "$EXE/zelq-setup.exe" /S /ORIGENS=https://pdv.exemplo,http://caixa.exemplo:3000 /POLITICA \
  >/dev/null 2>&1 || true
confere "instalador /ORIGENS: gravada no ZELQ.INI da máquina" \
  'ORIGENS=https://pdv.exemplo, http://caixa.exemplo:3000' "$(cat "$maquina/ZELQ.INI" 2>/dev/null)"
confere "instalador /POLITICA: Chrome, depois da do administrador" \
  '^1=https://intranet.exemplo 2=https://pdv.exemplo 3=http://caixa.exemplo:3000 $' "$(lista "$CHROME")"
confere "instalador /POLITICA: Edge" '^1=https://pdv.exemplo 2=http://caixa.exemplo:3000 $' \
  "$(lista "$EDGE")"
saida=$(estado)
confere "atualizar: o serviço volta a rodar, noutro processo" 'ESTADO=RUNNING' "$saida"
depois=$(sed -n 's/^PID=//p' <<< "$saida")
confere "atualizar: o processo do serviço foi trocado" '^sim$' \
  "$([[ -n "$antes" && -n "$depois" && "$antes" != "$depois" ]] && echo sim || echo "não ($antes → $depois)")"
"$WINE" "$PF/desinstalar.exe" /S >/dev/null 2>&1 || true
# O desinstalador roda uma cópia de si e volta logo: espera ela acabar.
for _ in $(seq 300); do [[ -e "$PF/zelq.exe" || -e "$PF/desinstalar.exe" ]] || break; sleep 0.1; done
restantes=$(cd "$PF" 2>/dev/null && ls | tr '\n' ' ' || true)
confere "desinstalador: sai tudo menos a PcScale.dll do fabricante" '^PcScale.dll $' "$restantes"
confere "desinstalador: o ZELQ.INI fica" 'MODELO=TOLEDO' "$(cat "$ini_dir/ZELQ.INI" 2>/dev/null)"
confere "desinstalador: o serviço sai" '^ERRO=1060$' "$(estado)"
confere "desinstalador: o ZELQ.INI da máquina fica" 'MODELO=TOLEDO' "$(cat "$maquina/ZELQ.INI" 2>/dev/null)"
confere "desinstalador: o atalho sai" '^$' "$([[ -e "$MENU" ]] && echo ficou)"
confere "desinstalador: a política fica só com a do administrador" '^1=https://intranet.exemplo $' \
  "$(lista "$CHROME")"
confere "desinstalador: a lista do Edge, só nossa, sai" '^$' "$(lista "$EDGE")"
"$WINE" reg delete "${CHROME%\\*}" /f >/dev/null 2>&1 || true
saida=$("$WINE" reg query "$CHAVE" 2>&1 | tr -d '\r' || true)
confere "desinstalador: sai de Aplicativos" '^$' "$(grep -ai displayname <<< "$saida" || true)"
[[ -n "$PF" ]] && rm -rf "$PF"

if ((falhas > 0)); then
  echo "wine.sh: $falhas falha(s)" >&2
  exit 1
fi
echo "wine.sh: tudo certo"
