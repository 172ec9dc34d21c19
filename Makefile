# Quillfern: `make run` builds and starts the program, `make test` builds with
# sanitizers and runs every test, `make bench` builds optimised and runs the
# benchmarks. Each first installs the Debian packages it needs when missing.

JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench

PREFIX ?= /usr/local

.PHONY: run test bench demo fuzz deps clean install package

deps:
	@bash scripts/install-deps.sh

run: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target quillfern -j $(JOBS)
	@# Exit status 3: no display; the program has said so in one line.
	@./$(RELEASE_DIR)/quillfern || [ $$? -eq 3 ]

# A private Dovecot with a generated mailbox, and Quillfern connected to it.
demo: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) --target quillfern -j $(JOBS)
	@bash scripts/demo/demo.sh

test: deps
	@cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQF_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure --timeout 600

# libFuzzer over every parser, FUZZ_SECONDS (default 60) each.
fuzz: deps
	@bash scripts/install-deps.sh --with-fuzz
	@bash scripts/fuzz.sh

bench: deps
	@bash scripts/install-deps.sh --with-bench
	@cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQF_TESTS=OFF -DQF_BENCH=ON >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS)
	@cmake --build $(BENCH_DIR) --target run-benchmarks

install: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# A Debian package of both programs in build/release.
package: deps
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DCPACK_PACKAGING_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)
	@cd $(RELEASE_DIR) && cpack -G DEB

clean:
	rm -rf build
