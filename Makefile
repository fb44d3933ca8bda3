# The two commands of a fresh Debian 12 machine: `make run` starts the panel, `make test`
# builds it and runs every test. Both install the Debian packages that are missing first.

# The CMake preset (CMakePresets.json): default, sanitize or clang; `make run` and
# `make install` build with the preset "program".
PRESET ?= default
BUILD = $(if $(filter default program,$(1)),build,build-$(1))

# What building the program needs from Debian (the sound and CUPS libraries come with their
# headers), and what the tests, the benchmark, the package check and the pictures need besides
# (console-data holds the PC's VGA font the pictures are drawn in; ncurses-term the entries of st and
# xterm-direct; nlohmann-json3-dev reads back the JSON the command line writes).
PROGRAM_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libasound2-dev libcups2-dev
TEST_PACKAGES := $(PROGRAM_PACKAGES) libgtest-dev libgmock-dev libasound2-plugins libvterm-dev tmux sox \
            cups cups-client dialog whiptail strace clang clang-format clang-tidy libclang-rt-14-dev \
            dpkg-dev file lintian man-db console-data libpng-dev zlib1g-dev bash-completion ncurses-term nlohmann-json3-dev
PACKAGES := $(TEST_PACKAGES)

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test deps build program bench pictures format clean install uninstall deb

deps:
	@missing=$$(for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

# The program and its manual page alone, with only the packages they need.
program:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PROGRAM_PACKAGES)"
	@cmake --preset program >/dev/null
	@cmake --build --preset program

run: program
	./build/zokprint

test: build
	@ctest --preset $(PRESET) -j$$(nproc)

# `make bench`: zokprint against dialog and whiptail on one pseudo-terminal, one table of all (minutes).
bench: build
	./$(call BUILD,$(PRESET))/bench/zok_bench ./$(call BUILD,$(PRESET))/zokprint

# `make pictures`: the README's pictures of the panel (doc/pictures) drawn again from the program;
# a test fails when they no longer match what it draws.
pictures: deps
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) --target zokprint zok_make_pictures
	@./$(call BUILD,$(PRESET))/tests/support/zok_make_pictures ./$(call BUILD,$(PRESET))/zokprint doc/pictures

# `make format`: every source laid out as .clang-format says, by the clang-format that the
# style test uses (clang-format-14 where it is installed, else clang-format).
CLANG_FORMAT = $(or $(shell command -v clang-format-14),clang-format)
format:
	@$(MAKE) --no-print-directory deps PACKAGES=clang-format
	@find src tests bench \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 $(CLANG_FORMAT) -i

clean:
	rm -rf build build-sanitize build-clang build-fuzz build-deb

# `make install`: builds the program and its manual page and puts them under PREFIX (in DESTDIR
# when given), the program stripped, through sudo when that place is not writable. The list of
# what it installed, relative to PREFIX, goes with the files (share/zokprint/install_manifest.txt),
# so that `make uninstall` with the same DESTDIR and PREFIX finds it whatever was built, cleaned
# or installed elsewhere since.
PREFIX ?= /usr/local
MANIFEST = share/zokprint/install_manifest.txt

# Sets s to sudo when the place given (or the nearest folder above it that exists) is not writable.
define with_sudo_for
dest="$(1)"; while [ ! -e "$$dest" ]; do dest=$$(dirname "$$dest"); done; \
if [ -w "$$dest" ]; then s=; else s="$(SUDO)"; fi
endef

install: program
	@$(call with_sudo_for,$(DESTDIR)$(PREFIX)); \
	$$s env DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)" --strip && \
	$$s mkdir -p "$(DESTDIR)$(PREFIX)/$$(dirname $(MANIFEST))" && \
	prefix="$(PREFIX)"; prefix="$${prefix%/}"; \
	while IFS= read -r path || [ -n "$$path" ]; do echo "$${path#"$$prefix"/}"; done <build/install_manifest.txt | \
	  $$s tee "$(DESTDIR)$(PREFIX)/$(MANIFEST)" >/dev/null

# `make uninstall`: removes what `make install` put under PREFIX in DESTDIR, as its list there
# says, and the list. Only plain paths below PREFIX are taken from the list.
uninstall:
	@root="$(DESTDIR)$(PREFIX)"; manifest="$$root/$(MANIFEST)"; \
	if [ ! -f "$$manifest" ]; then echo "make uninstall: nothing to remove: no $$manifest" >&2; exit 1; fi; \
	while IFS= read -r path; do case "/$$path/" in //*|*/../*|*/./*) \
	  echo "make uninstall: $$manifest lists \"$$path\", which is not a path below $$root" >&2; exit 1;; esac; \
	done <"$$manifest"; \
	$(call with_sudo_for,$$root); \
	while IFS= read -r path; do $$s rm -f "$$root/$$path"; done <"$$manifest"; \
	$$s rm -f "$$manifest"; $$s rmdir "$$(dirname "$$manifest")"

# `make deb`: the Debian package, built in its own tree with Debian's hardening flags.
DEB_BUILD ?= build-deb
deb_flags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))

deb:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PROGRAM_PACKAGES) dpkg-dev file"
	@cmake -S . -B $(DEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=None -DZOK_SANITIZE=OFF -DZOK_PROGRAM_ONLY=ON \
	  -DCMAKE_CXX_FLAGS="$(call deb_flags,CPPFLAGS) $(call deb_flags,CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(call deb_flags,LDFLAGS)" >/dev/null
	@cmake --build $(DEB_BUILD) --target zokprint zokprint_manpage zokprint_changelog
	@rm -f $(DEB_BUILD)/*.deb
	@cd $(DEB_BUILD) && cpack -G DEB
