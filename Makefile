# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all setup build run test windows-check bench clean sanitize fuzz

all: build

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/quorvex

test: build windows-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Windows-only files, compiled with the mingw-w64 cross compiler so they cannot rot unseen.
windows-check: setup
	./scripts/windows-check $(BUILD)/windows-check

clean:
	rm -rf $(BUILD)

# make sanitize: the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in its own folder and run; any report (in a test or in a program a test starts) fails.
SANITIZE_BUILD ?= build-asan
sanitize: setup
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DQUORVEX_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	./scripts/sanitize $(SANITIZE_BUILD)

# make fuzz FUZZ_SECONDS=30: every libFuzzer target of fuzz/, built with clang in its own
# folder, run for a bounded time each (see fuzz/executar for the bounds).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUORVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_alvos
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/executar $(FUZZ_BUILD)
