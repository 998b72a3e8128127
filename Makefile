# BRELANE: each target does what it needs first.
BUILD_DIR ?= build
DATA_DIR ?= data
LISTEN ?= 127.0.0.1:8080
SERVER := $(BUILD_DIR)/server/tolvane-server
JOBS ?= 2

.PHONY: setup build run test bench clean

setup:
	@./scripts/setup

build: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)
	@cd ui && npm run build --silent

run: build
	@UI=""; [ -f ui/dist/index.html ] && UI="--ui ui/dist"; \
	exec $(SERVER) --listen $(LISTEN) --data $(DATA_DIR) $$UI

test: build
	@./scripts/run-tests

bench: build
	@./bench/run

clean:
	rm -rf $(BUILD_DIR)
