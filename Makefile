# BRELANE: each target does what it needs first.
BUILD_DIR ?= build
# make test SANITIZE=1: AddressSanitizer and UBSan build in its own folder,
# C++ tests and the API suite against it.
ifeq ($(SANITIZE),1)
BUILD_DIR := build-asan
CMAKE_OPTIONS := -DTOLVANE_SANITIZE=ON -DTOLVANE_SHELL=OFF
export SANITIZE
endif
DATA_DIR ?= data
LISTEN ?= 127.0.0.1:8080
SERVER := $(BUILD_DIR)/server/tolvane-server
JOBS ?= 2

.PHONY: setup build run desktop test bench clean fuzz faults package

setup:
	@./scripts/setup

# The interface first: the desktop window packs ui/dist into itself.
build: setup
	@if [ "$(SANITIZE)" != 1 ]; then cd ui && npm run build --silent; fi
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_OPTIONS) >/dev/null
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	@UI=""; [ -f ui/dist/index.html ] && UI="--ui ui/dist"; \
	exec $(SERVER) --listen $(LISTEN) --data $(DATA_DIR) $$UI

desktop: build
	@exec $(BUILD_DIR)/shell/tolvane

test: build
	@BUILD_DIR=$(BUILD_DIR) ./scripts/run-tests

# The Debian package (tolvane_<version>_<arch>.deb) under $(BUILD_DIR)/packages.
package: build
	@cmake --build $(BUILD_DIR) --target package

bench: build
	@./bench/run

# SIGKILL of the server under writers, 20 times (also part of make bench).
faults: build
	@TOLVANE_SERVER=$(SERVER) ./tests/faults/crash_test.py

# libFuzzer with ASan/UBSan, apart from the normal build and from make test;
# each target runs FUZZ_SECONDS from its seeds in fuzz/corpus/<target>.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := query_parser logo_normaliser multipart rest_body numbering_matcher document_pdf facturx_xml
fuzz: setup
	@cmake -S fuzz -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_DIR) -j$(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/crashes/$$t; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_DIR)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/crashes/$$t/ $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR)
