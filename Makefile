# The two commands of the README: `make play` and `make test`.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 6 ] && n=6; echo $$n)

# The games service: `make serve` hosts the web build and its leaderboards on one origin
# (PORT, default 8080; HOST, default 127.0.0.1), its SQLite data in build/server-data.
PORT ?= 8080
HOST ?= 127.0.0.1

.PHONY: play test bench serve bench-server deps build build-asan test-asan build-clang test-clang fuzz web test-web clean

deps:
	@bash tools/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

play: build
	build/bin/zenbloc $(ARGS)

test: build
	ctest --preset default -j $(JOBS)

bench: build
	build/bin/zen_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

serve: web build
	build/bin/zenbloc-server --port $(PORT) --host $(HOST) --data-dir build/server-data --site build-web/site

# The service's load figures on SQLite and on a PostgreSQL of its own (medians of RUNS runs).
bench-server: build
	@bash server/bench/bench-server.sh

build-asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

build-clang: deps
	@cmake --preset clang >/dev/null
	@cmake --build --preset clang -j $(JOBS)

test-clang: build-clang
	ctest --preset clang -j $(JOBS)

# Replays the kept crashers, then runs each fuzz target FUZZ_SECONDS (default 60);
# fails on any report.
fuzz: deps
	@JOBS=$(JOBS) bash tools/fuzz.sh

# The browser build in build-web/site (serve that folder), on the assets and binary of the
# native build. Debian's Emscripten finds its optimiser's modules through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs

web:
	@bash tools/install-deps.sh web
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS) --target zenbloc assets
	@$(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEN_WERROR=ON \
	  -DZEN_NATIVE_ASSETS=$(CURDIR)/build/assets >/dev/null
	@$(WEB_ENV) cmake --build build-web -j $(JOBS)

# Browser tests: Debian's Chromium driven by playwright-core (pinned, installed into the
# build folder; it never downloads a browser).
PLAYWRIGHT_VERSION = 1.66.1

test-web: web
	@bash tools/web-test-deps.sh build-web/node $(PLAYWRIGHT_VERSION)
	NODE_PATH=$(CURDIR)/build-web/node/node_modules node tests/web/run.mjs build-web/site build/bin/zenbloc

clean:
	rm -rf build build-asan build-clang build-fuzz build-web
