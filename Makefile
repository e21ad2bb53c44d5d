# ZELQ — tudo o que um Debian 12 novo precisa para compilar, testar e abrir.
BUILD ?= build
TIPO ?= RelWithDebInfo
# Em CI os avisos viram erros.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=
PACOTES := g++ cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev \
           libbenchmark-dev libmicrohttpd-dev libmosquitto-dev pkgconf fonts-dejavu-core xauth xvfb dpkg-dev file \
           qt6-translations-l10n
PACOTES_DEB := lintian
# Só para os testes: o navegador de verdade que roda as páginas do servidor, as
# fontes dos locales da glibc (um locale compilado pelo teste do separador), o
# systemd-analyze (a unidade do serviço), o broker MQTT de verdade e o openssl
# (os certificados do broker com TLS).
PACOTES_TESTE := chromium locales systemd mosquitto mosquitto-clients openssl

PACOTES_FUZZ := clang libclang-rt-14-dev
# Windows: os compiladores mingw-w64 (threads POSIX), o Wine de 64 bits, que roda
# os testes onde o núcleo não executa programas de 32 bits, com as fontes dele (a
# Tahoma: a janela sai com as medidas do Windows), o NSIS do instalador e o
# mosquitto que o zelq-servidor.exe alcança.
PACOTES_WINDOWS := g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine64 fonts-wine libgtest-dev nsis \
                   dpkg-dev curl mosquitto mosquitto-clients
WINDOWS_BUILD ?= build-windows
WINDOWS_TESTE_BUILD ?= build-windows64
# Fuzzing: cada alvo roda FUZZ_SEGUNDOS a partir das sementes de fuzz/corpus/.
FUZZ_SEGUNDOS ?= 60
FUZZ_BUILD ?= build-fuzz
FUZZ_ALVOS := toledo filizola urano lucastec toledo2180 conversao ini rotas loja

.PHONY: deps deps-teste deps-fuzz deps-deb deps-windows instalar build run test bench fuzz deb demo clean \
        windows windows-teste

deps:
	@$(MAKE) --no-print-directory instalar LISTA="$(PACOTES)"

deps-fuzz:
	@$(MAKE) --no-print-directory instalar LISTA="$(PACOTES_FUZZ)"

deps-teste:
	@$(MAKE) --no-print-directory instalar LISTA="$(PACOTES_TESTE)"

deps-deb:
	@$(MAKE) --no-print-directory instalar LISTA="$(PACOTES_DEB)"

# O libmicrohttpd do Windows sai do pacote-fonte do Debian: sem linhas deb-src no
# apt, acrescenta as do Debian desta máquina.
deps-windows:
	@$(MAKE) --no-print-directory instalar LISTA="$(PACOTES_WINDOWS)"
	@if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  . /etc/os-release; \
	  echo "Acrescentando as fontes deb-src do Debian $$VERSION_CODENAME (apt-get source)"; \
	  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
	    "$$VERSION_CODENAME" | $$SUDO tee /etc/apt/sources.list.d/zelq-fontes.sources >/dev/null; \
	  $$SUDO apt-get update; \
	fi

# Instala com apt-get só os pacotes de LISTA que faltam.
instalar:
	@faltam=""; for p in $(LISTA); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || faltam="$$faltam $$p"; \
	done; \
	if [ -n "$$faltam" ]; then \
	  echo "Instalando:$$faltam"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$faltam; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(TIPO) -DZELQ_WERROR=$(WERROR) $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	$(BUILD)/bin/zelq

test: build deps-teste
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

# Um simulador de Toledo no COM1 (link em ~/.config/zelq/com1) e o testador aberto:
# escolha "Serial", "Definir" e "Ativar Leitura".
demo: build
	@$(BUILD)/bin/zelq-sim --modelo toledo --com 1 & sim=$$!; \
	trap 'kill $$sim 2>/dev/null' EXIT INT TERM; sleep 0.5; \
	kill -0 $$sim 2>/dev/null || exit 1; \
	$(BUILD)/bin/zelq

# O wrk faz a carga do servidor (a leitura medida com /peso saturado).
bench: build
	@$(MAKE) --no-print-directory instalar LISTA="wrk"
	$(BUILD)/bench/bench_zelq
	$(BUILD)/bench/bench_servidor
	$(BUILD)/bench/bench_janela
	$(BUILD)/bench/bench_loja

# Dois pacotes pelo CPack (Depends pelo dpkg-shlibdeps): build/zelq_<versão>_<arq>.deb,
# a janela, e build/zelq-ferramentas_<versão>_<arq>.deb, os programas sem janela.
deb: build deps-deb
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/zelq_*.deb $(BUILD)/zelq-ferramentas_*.deb

# Um corpus temporário por alvo, semeado pelo do repositório; para no primeiro achado.
fuzz: deps deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DZELQ_FUZZ=ON -DZELQ_TESTS=OFF -DZELQ_BENCH=OFF \
	  -DZELQ_WERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD)
	@for alvo in $(FUZZ_ALVOS); do \
	  corpus=$$(mktemp -d); cp fuzz/corpus/$$alvo/* $$corpus/; \
	  echo "== fuzz_$$alvo: $(FUZZ_SEGUNDOS) s"; \
	  if ! ASAN_OPTIONS=detect_leaks=0 $(FUZZ_BUILD)/fuzz/fuzz_$$alvo -max_total_time=$(FUZZ_SEGUNDOS) \
	       -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/ $$corpus > $$corpus.log 2>&1; then \
	    tail -n 60 $$corpus.log; rm -rf $$corpus $$corpus.log; exit 1; \
	  fi; \
	  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added" $$corpus.log; \
	  rm -rf $$corpus $$corpus.log; \
	done

# Windows de 32 bits (o da frente de caixa e da PcScale.dll do fabricante): o
# instalador zelq-setup.exe, zelq.exe, a PcScale.dll simulada, zelq-ler.exe,
# zelq-servidor.exe e os testes do motor em build-windows/bin. A PcScale.dll tem de
# exportar as sete funções pelos nomes sem a decoração do stdcall, como a do fabricante.
PCSCALE_FUNCOES := ConfiguraBalanca ExibeMsgErro FinalizaLeitura InicializaLeitura \
                   ObtemInformacao ObtemNomeBalanca ObtemParametrosBalanca
windows: deps-windows
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake \
	  -DZELQ_ARQUITETURA_WINDOWS=i686 -DCMAKE_BUILD_TYPE=Release -DZELQ_WERROR=$(WERROR)
	cmake --build $(WINDOWS_BUILD)
	@exportadas=$$(i686-w64-mingw32-objdump -p $(WINDOWS_BUILD)/bin/PcScale.dll | \
	  sed -n '/Ordinal\/Name Pointer/,/^$$/{/Ordinal/d;s/^.*\] //p;}' | tr '\n' ' '); \
	if [ "$$exportadas" != "$$(echo $(PCSCALE_FUNCOES)) " ]; then \
	  echo "PcScale.dll exporta [$$exportadas], devia exportar [$(PCSCALE_FUNCOES)]" >&2; exit 1; \
	fi; echo "PcScale.dll: as sete funções, sem decoração"

# Os mesmos programas em 64 bits, rodados no Wine contra o zelq-sim do Linux
# (tests/windows/wine.sh: espaço de montagem próprio, /dev/ttyS* sobre /dev/null).
windows-teste: build deps-windows
	cmake -S . -B $(WINDOWS_TESTE_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw.cmake \
	  -DZELQ_ARQUITETURA_WINDOWS=x86_64 -DCMAKE_BUILD_TYPE=Release -DZELQ_WERROR=$(WERROR)
	cmake --build $(WINDOWS_TESTE_BUILD)
	tests/windows/wine.sh $(WINDOWS_TESTE_BUILD)/bin $(BUILD)/bin

clean:
	rm -rf $(BUILD)
