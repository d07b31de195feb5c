# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all setup build run test bench clean setup-windows windows windows-window-check windows-test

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

# The program's real window under Wine on a virtual display; screenshot in $(WBUILD).
windows-window-check: windows
	./scripts/windows-window-check $(WBUILD)

# The test suite cross-built for Windows and run under Wine in a throw-away prefix.
WTBUILD ?= build-windows-test

windows-test: setup-windows
	JOBS=$(JOBS) ./scripts/windows-test $(WTBUILD)

clean:
	rm -rf $(BUILD) $(WBUILD) $(WTBUILD) dist
