# Everything goes through here: `make demo` and `make test` are the two commands of the README.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PRESETS := host win64 win32

.PHONY: all bootstrap build bench-window test test-host test-win screenshots size demo bench fuzz clean $(addprefix build-,$(PRESETS))

all: build

bootstrap:
	@scripts/bootstrap

$(addprefix build-,$(PRESETS)): build-%: bootstrap
	@cmake --preset $* >/dev/null
	@cmake --build build/$* -j $(JOBS)

build: $(addprefix build-,$(PRESETS))

test-host: build-host
	ctest --test-dir build/host --output-on-failure -j $(JOBS)

# One Xvfb and one wineserver for the whole Windows run. A test that fails is run once more:
# Wine under Xvfb now and then loses a start it was asked for (seen with the browser launch);
# a real fault fails both times.
test-win: build-win64
	scripts/with-display $(CURDIR)/build/win64/wineprefix \
	  ctest --test-dir build/win64 --output-on-failure --repeat until-pass:2

size: build-win32 build-win64
	@scripts/check-size build/win32 build/win64

# Pictures for people to look at, kept in build/win64/artifacts (the end-to-end tests add theirs).
screenshots: build-win64
	tests/win/components/screenshot.sh build/win64

test: build size test-host test-win screenshots
	@echo "make test: all tests passed"

demo: build-win64 build-host
	scripts/demo

bench: bootstrap
	@cmake --preset host-release >/dev/null
	@cmake --build build/host-release -j $(JOBS)
	bench/run

# The window against lumo-pack extract, both Windows builds under Wine, on the same archive.
bench-window: bootstrap build-win64
	@cmake --preset host-release >/dev/null
	@cmake --build build/host-release -j $(JOBS)
	bench/run --prepare
	bench/window-vs-pack

fuzz: bootstrap
	@cmake --preset fuzz >/dev/null
	@cmake --build build/fuzz -j $(JOBS)
	fuzz/run build/fuzz

clean:
	rm -rf build

# A Debian package (lumo-pack, the shipped 32-bit stub, the manual page) and a Windows zip,
# both checked after they are made.
.PHONY: package
package: build-win32
	@cmake --preset host-release >/dev/null
	@cmake --build build/host-release -j $(JOBS) --target lumo-pack
	cd build/host-release && cpack -G DEB
	cd build/win32 && cpack -G ZIP
	tests/package/check-packages build/host-release/lumo-pack_*.deb build/win32/lumo-pack-*-windows.zip
