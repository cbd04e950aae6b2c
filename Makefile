# The two commands of the README: `make run` and `make test`; `make build` only builds.
APT_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev libasound2-dev libsndfile1-dev \
                libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev tmux python3 python3-mido alsa-utils man-db acl attr \
                dpkg-dev debhelper lintian bash-completion sox libsox-fmt-mp3 \
                pipewire wireplumber pipewire-alsa dbus libpipewire-0.3-dev \
                kitty xvfb xdotool xterm
BUILD := build
PREFIX ?= /usr/local
# make run keeps the songs in the user's data directory, safe from a cleaned build.
SONGS := $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/melodium/songs
# JOBS=N limits the parallel build and tests; every core by default.
JOBS ?= $(shell nproc)

# make deb leaves the package here.
DEB_DIR ?= $(CURDIR)

.PHONY: run test build install deb deps configure

# The samples are copied in when the directory is first made, never over a song already there.
run: build
	@if [ ! -d "$(SONGS)" ]; then \
	  mkdir -p "$(SONGS)" && cp -rn examples/. "$(SONGS)/" && echo "Your songs are kept in $(SONGS)"; \
	fi
	cd "$(SONGS)" && "$(CURDIR)/$(BUILD)/melodium"

# The tests on real time (labelled real-time) run alone; the others in parallel on every core.
test: build
	ctest --preset default --timeout 600 -j $(JOBS)

build: configure
	cmake --build --preset default -j $(JOBS)

# The programs, manual pages and sample songs under $(PREFIX); DESTDIR stages them elsewhere.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package melodium_VERSION_ARCH.deb, built from a clean copy of the tree (the files git
# keeps, as they are now, or the whole tree but the builds) in a temporary directory, which goes
# afterwards.
deb: deps
	@work=$$(mktemp -d) && trap 'rm -rf "$$work"' EXIT && mkdir "$$work/melodium" && \
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	  git ls-files -z --cached --others --exclude-standard | \
	    tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$$work/melodium"; \
	else \
	  tar --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$$work/melodium"; \
	fi && \
	(cd "$$work/melodium" && dpkg-buildpackage -us -uc -b -j$(JOBS)) && \
	mkdir -p "$(DEB_DIR)" && cp "$$work"/melodium_*.deb "$(DEB_DIR)/" && ls "$(DEB_DIR)"/melodium_*.deb

configure: deps
	@test -f $(BUILD)/build.ninja || cmake --preset default

# Installs what is missing when run as root; otherwise tells the line to run.
deps:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
