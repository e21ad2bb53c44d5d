# ZELQ — tudo o que um Debian 12 novo precisa para compilar, testar e abrir.
BUILD ?= build
TIPO ?= RelWithDebInfo
# Em CI os avisos viram erros.
WERROR ?= $(if $(CI),ON,OFF)
CMAKE_FLAGS ?=
PACOTES := g++ cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev \
           libbenchmark-dev fonts-dejavu-core xauth xvfb

.PHONY: deps build run test bench demo clean

deps:
	@faltam=""; for p in $(PACOTES); do \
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

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

# Um simulador de Toledo no COM1 (link em ~/.config/zelq/com1) e o testador aberto:
# escolha "Serial", "Definir" e "Ativar Leitura".
demo: build
	@$(BUILD)/bin/zelq-sim --modelo toledo --com 1 & sim=$$!; \
	trap 'kill $$sim 2>/dev/null' EXIT INT TERM; sleep 0.5; \
	kill -0 $$sim 2>/dev/null || exit 1; \
	$(BUILD)/bin/zelq

bench: build
	$(BUILD)/bench/bench_zelq

clean:
	rm -rf $(BUILD)
