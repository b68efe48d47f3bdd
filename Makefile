# The two commands of the README: `make play` and `make test`.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 6 ] && n=6; echo $$n)

.PHONY: play test bench deps build build-asan test-asan build-clang test-clang fuzz clean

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

clean:
	rm -rf build build-asan build-clang build-fuzz
