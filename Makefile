# Convenience targets; the build itself is CMake's.
SHELL := /bin/bash
# The builds' own makes say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory
BUILD ?= build
FILES ?= examples/essay.txt
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Further CMake options for every build, such as -DFNRENUM_WERROR=ON.
CMAKE_ARGS ?=
# The version, read from the one place it is written, CMakeLists.txt's project().
VERSION := $(shell sed -n 's/^project.fnrenum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

FUZZ_TIME ?= 600
FUZZ_SMOKE_TIME ?= 20
FUZZ_JOBS ?= 1

.PHONY: all configure build run check check-format check-sanitize check-package check-editors check-vscode check-vscode-large vsix deb fuzz fuzz-build bench \
  deps clean

all: build

deps:
	@scripts/install-deps g++ cmake make libgtest-dev nlohmann-json3-dev libcmark-gfm-dev

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds fnrenum alone, saying nothing unless the build fails, and runs it.
run: configure
	@cmake --build $(BUILD) --target fnrenum -j $(JOBS) >$(BUILD)/run-build.log 2>&1 || \
	  { cat $(BUILD)/run-build.log >&2; exit 1; }
	@$(BUILD)/fnrenum $(FILES)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@if command -v clang++ >/dev/null; then $(MAKE) --no-print-directory fuzz FUZZ_TIME=$(FUZZ_SMOKE_TIME); \
	else echo "clang++ not found: skipping the fuzzing run"; fi

# Debian 13's editors (Neovim 0.10, Emacs 30 and its eglot) driven by the editors' tests in a
# chroot made with mmdebstrap from Debian's packages; skipped, saying why, where it cannot run.
check-editors: build
	@scripts/check-editors $(BUILD)

# Every tracked C++ source as the project's .clang-format lays it out (Debian 12's clang-format 14).
check-format:
	@scripts/install-deps clang-format
	@git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror
	@echo "check-format: $$(git ls-files '*.cc' '*.h' | wc -l) sources formatted"

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFNRENUM_SANITIZE=ON \
	  $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

fuzz-build: deps
	@scripts/install-deps clang libclang-rt-14-dev
	@CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFNRENUM_FUZZ=ON \
	  -DBUILD_TESTING=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)

# The fuzzers, FUZZ_TIME seconds each (FUZZ_JOBS workers): the engine against the model, the
# language server on any byte stream, its document model against a plain string, and the
# Markdown reader against cmark-gfm.
FUZZERS ?= renumber lsp_messages document markdown
fuzz_dict_renumber = -dict=fuzz/fnrenum.dict
fuzz_dict_lsp_messages = -dict=fuzz/lsp.dict
fuzz_seeds_renumber = fuzz/corpus
fuzz_seeds_lsp_messages = fuzz/lsp_corpus
fuzz_seeds_document = fuzz/document_corpus
fuzz_seeds_markdown = fuzz/markdown_corpus

# One fuzzer's run: its dictionary and seeds are fuzz_dict_NAME and fuzz_seeds_NAME above.
define run_fuzzer
mkdir -p $(BUILD)-fuzz/corpus-$(1); \
echo "fuzz_$(1) for $(FUZZ_TIME) s"; \
$(BUILD)-fuzz/fuzz/fuzz_$(1) -max_total_time=$(FUZZ_TIME) $(fuzz_dict_$(1)) \
  $(if $(filter-out 1,$(FUZZ_JOBS)),-fork=$(FUZZ_JOBS)) -print_final_stats=1 \
  -artifact_prefix=$(BUILD)-fuzz/$(1)- $(BUILD)-fuzz/corpus-$(1) $(fuzz_seeds_$(1)) 2>&1 | \
  grep -v '^#[0-9]' | tail -n 8; \
test "$${PIPESTATUS[0]}" -eq 0
endef

fuzz: fuzz-build
	@set -e; $(foreach f,$(FUZZERS),$(call run_fuzzer,$(f));)

# The Debian package, $(BUILD)-deb/fnrenum_VERSION_ARCH.deb.
deb: deps
	@scripts/install-deps dpkg-dev
	@cmake -S . -B $(BUILD)-deb -DCMAKE_BUILD_TYPE=Release -DFNRENUM_PACKAGE=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD)-deb -j $(JOBS)
	@cd $(BUILD)-deb && cpack > /dev/null
	@rm -rf $(BUILD)-deb/_CPack_Packages
	@ls $(BUILD)-deb/*.deb

# Builds the package, checks it with lintian and runs what it unpacks to.
check-package: deb
	@scripts/install-deps lintian
	scripts/check-package $(BUILD)-deb $(VERSION)

# The VS Code extension, $(BUILD)-vsix/fnrenum-VERSION-linux-x64.vsix, with the release build's
# language server inside; fnrenum is built beside it for the extension's test.
vsix: configure
	@cmake --build $(BUILD) --target fnrenum fnrenum-lsp -j $(JOBS)
	@scripts/build-vsix $(BUILD) $(BUILD)-vsix $(VERSION)

# The extension in a real VS Code: code-server, driven through headless Chromium. The screen of
# each failed step is saved in $(BUILD)-vscode/failure-N.png, and the run ends with the list of
# the steps that held and those that failed.
check-vscode: vsix
	@scripts/install-code-server $(BUILD)-vscode/tools
	node $(BUILD)-vsix/extension/test/e2e.js --code-server $(BUILD)-vscode/tools/bin/code-server \
	  --vsix $(BUILD)-vsix/fnrenum-$(VERSION)-linux-x64.vsix --fnrenum $(BUILD)/fnrenum \
	  --out $(BUILD)-vscode

# What a writer waits for in VS Code on a 16 MiB document: a warning, Format, a save with fix-all.
check-vscode-large: vsix
	@scripts/install-code-server $(BUILD)-vscode/tools
	node $(BUILD)-vsix/extension/test/e2e.js --code-server $(BUILD)-vscode/tools/bin/code-server \
	  --vsix $(BUILD)-vsix/fnrenum-$(VERSION)-linux-x64.vsix --fnrenum $(BUILD)/fnrenum \
	  --out $(BUILD)-vscode --large 16

# A release build of its own, so that the benchmark's options stay out of the main build.
bench: deps
	@scripts/install-deps hyperfine time libbenchmark-dev
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DFNRENUM_BENCH=ON -DBUILD_TESTING=OFF \
	  >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@BUILD=$(BUILD)-bench bench/run

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz $(BUILD)-deb $(BUILD)-bench $(BUILD)-vsix \
	  $(BUILD)-vscode
