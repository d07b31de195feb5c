# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 4)

.PHONY: all setup build run test windows-check bench clean deb deb-check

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
	rm -rf $(BUILD)
