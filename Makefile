# Convenience targets; the build itself is CMake's.
BUILD ?= build
FILES ?= examples/essay.txt
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run check bench deps clean

all: build

deps:
	@scripts/install-deps g++ cmake make libgtest-dev

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/fnrenum $(FILES)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps
	@scripts/install-deps hyperfine time libbenchmark-dev
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DFNRENUM_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@BUILD=$(BUILD) bench/run

clean:
	rm -rf $(BUILD)
