# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all setup build run test bench clean deb deb-check setup-windows windows windows-window-check windows-test sanitize fuzz

all: build

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/quorvex

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# make windows: the static Windows program in $(WBUILD)/bin and its portable package in dist/,
# cross-built against a Qt for Windows that scripts/qt-windows builds once into a cache
# outside the tree (about 12 minutes the first time).
WBUILD ?= build-windows

setup-windows:
	./scripts/setup-windows

windows: setup-windows
	qt=$$(JOBS=$(JOBS) ./scripts/qt-windows) && qt=$$(echo "$$qt" | tail -n 1) && \
	cmake -S . -B $(WBUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(CURDIR)/cmake/mingw-w64.cmake" \
	  -DQUORVEX_QT_WINDOWS="$$qt" -DCMAKE_BUILD_TYPE=Release -DQUORVEX_DIST_DIR="$(CURDIR)/dist"
	cmake --build $(WBUILD) -j $(JOBS)
	cd $(WBUILD) && ctest --output-on-failure -R '^windows_exe$$'

# The program's real window under Wine on a virtual display; screenshots in $(WBUILD).
windows-window-check: windows
	./scripts/windows-window-check $(WBUILD)

# The test suite cross-built for Windows and run under Wine in a throw-away prefix.
WTBUILD ?= build-windows-test

windows-test: setup-windows
	JOBS=$(JOBS) ./scripts/windows-test $(WTBUILD)


# The Linux package from this build: dist/pendral-quorvex_<version>_amd64.deb.
deb: build
	rm -rf $(BUILD)/pacote
	cd $(BUILD) && cpack -G DEB
	mkdir -p dist && rm -f dist/pendral-quorvex_*_amd64.deb
	cp $(BUILD)/pacote/pendral-quorvex_*_amd64.deb dist/

# Installs the package on this machine (root), starts it through its launcher, checks it, purges it.
deb-check: deb
	./scripts/deb-check $(BUILD)

clean:
	rm -rf $(BUILD) $(WBUILD) $(WTBUILD) dist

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
