# Everything goes through here: `make demo` and `make test` are the two commands of the README.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PRESETS := host win64 win32 win32-tests

.PHONY: all bootstrap build bench-window test test-host test-win test-win32 runner32 screenshots size \
        demo bench fuzz clean $(addprefix build-,$(PRESETS))

all: build

# Says how long a step took, so that a CI log shows where the time goes.
timed = start=$$SECONDS; $(2); rc=$$?; echo "make: $(1) took $$((SECONDS - start)) s"; exit $$rc

bootstrap:
	@scripts/bootstrap
	@scripts/zlib-source build

$(addprefix build-,$(PRESETS)): build-%: bootstrap
	@$(call timed,build-$*,cmake --preset $* >/dev/null && cmake --build build/$* -j $(JOBS))

# The 32-bit test build runs the end-to-end tests against the shipped build's lumo.exe.
build-win32-tests: build-win32

build: $(addprefix build-,$(PRESETS))

# Runs the Windows tests of build/$(1) (ctest arguments $(2)) with one Xvfb and one wineserver.
# The test labelled "retry" runs once more when it fails: Wine under Xvfb now and then loses
# the browser start it was asked for. Any other failed test also runs once more, alone, and the
# log says so: now and then Wine's loader ends before the test program starts (no output, in a
# few hundredths of a second). A real fault fails both times.
win-ctest = scripts/with-display $(CURDIR)/build/$(1)/wineprefix bash -c '\
  ctest --test-dir build/$(1) --output-on-failure -LE retry $(2) || { \
    echo "make: the failed tests once more, alone:"; \
    ctest --test-dir build/$(1) --output-on-failure --rerun-failed; }; rc=$$?; \
  ctest --test-dir build/$(1) --output-on-failure -L retry --repeat until-pass:2 && exit $$rc'

test-host: build-host
	@$(call timed,test-host,ctest --test-dir build/host --output-on-failure -j $(JOBS))

test-win: build-win64
	@$(call timed,test-win,$(call win-ctest,win64))

# The 32-bit runner (emulator and Wine, unpacked into build/runner32), set up once.
runner32: bootstrap
	@$(call timed,runner32,scripts/runner32 build/runner32)

# The end-to-end tests again, built 32-bit, against the shipped 32-bit lumo.exe; screenshots
# land in build/win32-tests/artifacts.
test-win32: build-win32-tests runner32
	@$(call timed,test-win32,LUMO_WINE_ARCH=win32 $(call win-ctest,win32-tests,-j $(JOBS)))

size: build-win32 build-win64
	@scripts/check-size build/win32 build/win64

# Pictures for people to look at, kept in build/win64/artifacts (the end-to-end tests add theirs).
screenshots: build-win64
	tests/components/screenshot.sh build/win64

test: build size test-host test-win test-win32 screenshots package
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
	@$(call timed,package,cmake --preset host-release >/dev/null && \
	  cmake --build build/host-release -j $(JOBS) --target lumo-pack lumo-pack-manual && \
	  (cd build/host-release && cpack -G DEB) && (cd build/win32 && cpack -G ZIP) && \
	  tests/package/check-packages build/host-release/lumo-pack_*.deb \
	    build/win32/lumo-pack-*-windows.zip)
