#!/usr/bin/env bash
# The program as a user installs it. `make deb` builds the Debian package; lintian finds no
# errors in it; dpkg -i installs it; zokprint, found on PATH, starts in a pseudo-terminal and
# ends on Esc with status 0; its manual page renders without warnings; dpkg -r takes away every
# file that it installed. `make install` with DESTDIR and PREFIX installs exactly the program
# (stripped) and its manual page, and `make uninstall` with the same removes them.
# dpkg needs root (CI runs as root). The package is removed again however the check ends.
# BUILD and DEB_BUILD name the build trees, as in the Makefile.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD:-build}
deb_build=${DEB_BUILD:-build-deb}

fail() {
  echo "check_deb: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "dpkg -i needs root"
if [ "$(dpkg-query -W -f='${db:Status-Status}' zokprint 2>/dev/null)" = installed ]; then
  fail "zokprint is installed on this machine already; remove it first (dpkg -r zokprint)"
fi

work=$(mktemp -d)
sock="zokprint-deb-$$"
installed=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  if [ -n "$installed" ]; then dpkg -r zokprint >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Prints what man says on standard error while it renders the page given.
man_warnings() {
  man --warnings -l "$1" 2>&1 >/dev/null
}

echo "== manual page"
warnings=$(man_warnings doc/zokprint.1)
[ -z "$warnings" ] || fail "man reports on doc/zokprint.1:"$'\n'"$warnings"

echo "== make install, make uninstall"
# Two installs in one DESTDIR under two PREFIXes: each holds the program (stripped, as in the
# package), its manual page, its bash completion and the list of what it installed, relative
# to its PREFIX, and nothing else; each is removed whole by `make uninstall` with its own
# DESTDIR and PREFIX, the other's files left as they are.
stage="$work/stage"
installed_files() { (cd "$stage" && find . -mindepth 1 ! -type d | sort); }
prefixes=(/usr/local /opt/zokprint)
completion=share/bash-completion/completions/zokprint
for prefix in "${prefixes[@]}"; do
  make --no-print-directory install BUILD="$build" DESTDIR="$stage" PREFIX="$prefix" >/dev/null
done
expected=
for prefix in "${prefixes[@]}"; do
  manifest="$stage$prefix/share/zokprint/install_manifest.txt"
  [ "$(cat "$manifest")" = "bin/zokprint"$'\n'"share/man/man1/zokprint.1.gz"$'\n'"$completion" ] ||
    fail "$manifest lists:"$'\n'"$(cat "$manifest")"
  [ -x "$stage$prefix/bin/zokprint" ] || fail "the installed zokprint is not executable"
  [[ "$(file -b "$stage$prefix/bin/zokprint")" == *", stripped"* ]] ||
    fail "make install put an unstripped program: $(file -b "$stage$prefix/bin/zokprint")"
  warnings=$(man_warnings "$stage$prefix/share/man/man1/zokprint.1.gz")
  [ -z "$warnings" ] || fail "man reports on the installed page:"$'\n'"$warnings"
  expected+=".$prefix/bin/zokprint"$'\n'".$prefix/share/man/man1/zokprint.1.gz"$'\n'
  expected+=".$prefix/$completion"$'\n'".$prefix/share/zokprint/install_manifest.txt"$'\n'
done
files=$(installed_files)
[ "$files" = "$(sort <<<"${expected%$'\n'}")" ] ||
  fail "make install put these files into DESTDIR:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected"
make --no-print-directory uninstall DESTDIR="$stage" PREFIX=/usr/local
files=$(installed_files)
[ "$files" = "$(grep /opt/zokprint/ <<<"$expected" | sort)" ] ||
  fail "make uninstall PREFIX=/usr/local left, or took, these:"$'\n'"$files"
make --no-print-directory uninstall DESTDIR="$stage" PREFIX=/opt/zokprint
[ -z "$(installed_files)" ] || fail "make uninstall left:"$'\n'"$(installed_files)"
! make --no-print-directory uninstall DESTDIR="$stage" PREFIX=/opt/zokprint 2>/dev/null ||
  fail "make uninstall of nothing succeeded"

echo "== make deb"
make --no-print-directory deb DEB_BUILD="$deb_build"
debs=("$deb_build"/zokprint_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "make deb made no package in $deb_build"
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Section Maintainer Depends Description

echo "== lintian"
# lintian advises against running as root: it reads the package as nobody, from a copy.
lint="$work/lintian"
mkdir "$lint"
chmod o+x "$work"
cp "$deb" "$lint/"
chown -R nobody "$lint"
runuser -u nobody -- env HOME="$lint" lintian --pedantic --fail-on error "$lint/$(basename "$deb")" >"$work/lintian.out" ||
  fail "lintian reports errors:"$'\n'"$(cat "$work/lintian.out")"
cat "$work/lintian.out"
! grep -i copyright "$work/lintian.out" || fail "lintian has the findings above on the copyright file"

echo "== copyright"
# The package's copyright file is in Debian's machine-readable form (lintian reads that form in
# source packages only) and gives the licence of LICENSE, word for word.
copyright=doc/debian/copyright
head -n 1 "$copyright" | grep -qxF "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "$copyright does not start with the Format line of the machine-readable form"
for field in "Files: *" "Copyright: 2026 the ZOK-Printer authors" "License: Expat"; do
  grep -qxF "$field" "$copyright" || fail "$copyright has no line \"$field\""
done
# The stand-alone License paragraph (the second "License: Expat") holds the text, its lines
# indented by one space and " ." for an empty line.
licence=$(awk '/^License: Expat$/ { n++; next } n == 2' "$copyright" | sed 's/^ //; s/^\.$//')
[ "$licence" = "$(sed -n '/^Permission/,$p' LICENSE)" ] ||
  fail "the licence text of $copyright is not that of LICENSE:"$'\n'"$(diff <(echo "$licence") <(sed -n '/^Permission/,$p' LICENSE))"
grep -qxF "Copyright (c) 2026 the ZOK-Printer authors" LICENSE || fail "LICENSE has no copyright line of the authors"

echo "== dpkg -i"
dpkg -i "$deb"
installed=1
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./\(.*[^/]\)$|/\1|p' | sort)
listed=$(dpkg -L zokprint | sort)
for path in $packaged; do
  grep -qxF "$path" <<<"$listed" || fail "dpkg -L does not list $path"
  [ -e "$path" ] || fail "$path was not installed"
done
[ "$(command -v zokprint)" = /usr/bin/zokprint ] || fail "zokprint on PATH is $(command -v zokprint || echo missing)"
[ "$(man -w zokprint)" = /usr/share/man/man1/zokprint.1.gz ] || fail "man -w zokprint finds $(man -w zokprint)"
warnings=$(man_warnings /usr/share/man/man1/zokprint.1.gz)
[ -z "$warnings" ] || fail "man reports on the page in the package:"$'\n'"$warnings"
# bash-completion finds the completion where the package put it.
bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion zokprint && complete -p zokprint' |
  grep -qx "complete -F _zokprint zokprint" || fail "bash-completion does not load the completion of zokprint"

echo "== zokprint in a pseudo-terminal"
# The pane's shell writes the exit status to a file once the program has ended: tmux's own
# pane_dead_status stays empty when it sees the terminal close before the program is reaped.
printf 'set -g remain-on-exit on\nset -s escape-time 0\n' >"$work/tmux.conf"
tmux -L "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
  -e ZOKPRINT_PRINTER="file:$work/printed" "zokprint 2>$work/stderr; echo \$? >$work/status"
screen() { tmux -L "$sock" capture-pane -p; }
# The exit status once the program has ended; empty while it runs.
exit_status() { cat "$work/status" 2>/dev/null || true; }
for ((i = 0; i < 300; i++)); do
  screen | grep -q "Master Control Center" && break
  status=$(exit_status)
  [ -z "$status" ] ||
    fail "zokprint ended with status $status before its main screen showed:"$'\n'"$(cat "$work/stderr")"
  sleep 0.1
done
screen | grep -q "Master Control Center" || fail "no main screen within 30 s:"$'\n'"$(screen)"
tmux -L "$sock" send-keys Escape
for ((i = 0; i < 300; i++)); do
  status=$(exit_status)
  [ -z "$status" ] || break
  sleep 0.1
done
[ -n "$status" ] || fail "zokprint still runs 30 s after Esc:"$'\n'"$(screen)"
[ "$status" = 0 ] || fail "zokprint ended on Esc with status $status:"$'\n'"$(cat "$work/stderr")"
tmux -L "$sock" kill-server

echo "== dpkg -r"
dpkg -r zokprint
installed=
for path in $listed; do
  [ "$path" = /. ] && continue
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A directory that other packages share stays.
  [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fail "dpkg -r left $path behind"
done

echo "check_deb: all packaging checks passed"
