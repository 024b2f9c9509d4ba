#!/usr/bin/env bash
# Lays out Quillane's setup folder from a build: Setup, its script SETUP.DAT,
# the readme Setup shows first, and every file the program needs.
#
# usage: setup/make-setup.sh [PROGRAM_FOLDER [SETUP_FOLDER]]
#   PROGRAM_FOLDER  the build's program folder (default build/bin)
#   SETUP_FOLDER    the folder to make, replaced when it exists (default build/setup-folder)
#
# A user then installs with SETUP_FOLDER/setup.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="$(realpath "${1:-$ROOT/build/bin}")"
OUT="$(realpath -m "${2:-$ROOT/build/setup-folder}")"

for f in setup quil; do
  [ -x "$BIN/$f" ] || { echo "make-setup: $BIN/$f is missing; build first" >&2; exit 1; }
done
case "$OUT" in /|"$HOME"|"$BIN") echo "make-setup: will not replace $OUT" >&2; exit 1;; esac
rm -rf "$OUT"
mkdir -p "$OUT"

files=()   # "name<TAB>folder number<TAB>description"
add() {    # source path, folder number, description
  local name
  name="$(basename "$1")"
  if [ -e "$OUT/$name" ]; then
    echo "make-setup: two files named $name" >&2; exit 1
  fi
  cp -p "$1" "$OUT/$name"
  files+=("$name"$'\t'"$2"$'\t'"$3")
}

# Folders below the installation folder (#00).
dirs=(
  "5=#00/icons/hicolor/256x256/apps"
  "6=#00/icons/hicolor/256x256/mimetypes"
  "7=#00/icons/hicolor/scalable/apps"
  "8=#00/icons/hicolor/scalable/mimetypes"
)

add "$BIN/quil" 0 "Quillane"
add "$BIN/setup" 0 "Uninstaller"
[ -e "$BIN/libquiltwain.so" ] && add "$BIN/libquiltwain.so" 0 "Scanner module"
# The program's data files beside it (layouts, texts, pictures, ...): every
# plain file that is not a program (the build's tests, benchmarks, fuzzers
# and developer tools stay out) nor what a run of the program left there
# (the news download's header and body, the order wizard's notice,
# downloads and packages).
while IFS= read -r -d '' f; do
  case "$(basename "$f")" in
    quil|setup|libquiltwain.so|test_*|bench_*|fuzz_*|justone_helper|*.so|CMake*|*.cmake) continue;;
    NetHdr.msg|NetMsg.bak|*.ini|*.INI|owiz.rtf|owiz-new.rtf|owiz.bin|*.owz) continue;;
  esac
  [ -x "$f" ] && continue
  add "$f" 0 ""
done < <(find "$BIN" -maxdepth 1 -type f -print0 | sort -z)
# Data folders beside the program, one level deep (templates, backgrounds, ...).
n=9
while IFS= read -r -d '' d; do
  sub="$(basename "$d")"
  case "$sub" in icons|*_autogen|CMakeFiles) continue;; esac
  dirs+=("$n=#00/$sub")
  while IFS= read -r -d '' f; do add "$f" "$n" ""; done < <(find "$d" -maxdepth 1 -type f -print0 | sort -z)
  n=$((n + 1))
done < <(find "$BIN" -mindepth 1 -maxdepth 1 -type d -print0 | sort -z)
# The program's icon and its documents' icon: one size and the drawing.
add "$BIN/icons/hicolor/256x256/apps/quillane.png" 5 "Icons"
add "$BIN/icons/hicolor/256x256/mimetypes/application-x-quillane-design.png" 6 "Icons"
add "$BIN/icons/hicolor/scalable/apps/quillane.svg" 7 "Icons"
add "$BIN/icons/hicolor/scalable/mimetypes/application-x-quillane-design.svg" 8 "Icons"
# Setup's own icon, for its window.
mkdir -p "$OUT/icons/hicolor/256x256/apps"
cp -p "$BIN/icons/hicolor/256x256/apps/quillane.png" "$OUT/icons/hicolor/256x256/apps/"

cp "$ROOT/setup/README.txt" "$OUT/README.txt"
space_kb=$(( $(du -sk "$OUT" | cut -f1) + 64 ))

{
  printf '[Info]\n'
  printf 'Name=Quillane\n'
  printf 'By=Labels, cards and envelopes\n'
  printf 'DefaultDir=~/.local/opt/Quillane\n'
  printf 'Caption=Quillane Setup\n'
  printf 'SpaceKB=%s\n' "$space_kb"
  printf 'ReadMeFile=README.txt\n'
  printf 'Documents=#00/quil\n'
  printf '[Options]\n'
  printf 'ShowStartMenu=1\n'
  printf 'ShowOptions=0\n'
  printf '[Messages]\n'
  printf 'WelcomeMsg=Setup installs Quillane for you, in a folder of your own, with a menu entry, a desktop shortcut and Quillane as the program of its designs (.qul).\n'
  printf 'StartMenuMsg=The menu entries are Quillane and Uninstall Quillane.\n'
  printf 'DestDirMsg=Quillane is installed into this folder. Press Finish to install.\n'
  printf '[Directories]\n'
  printf '%s\n' "${dirs[@]}"
  printf '[Files]\n'
  printf 'Total=%d\n' "${#files[@]}"
  i=0
  for entry in "${files[@]}"; do
    IFS=$'\t' read -r name dest desc <<<"$entry"
    printf '%d.Name=%s\n%d.Destination=%s\n' "$i" "$name" "$i" "$dest"
    [ -n "$desc" ] && printf '%d.Description=%s\n' "$i" "$desc"
    i=$((i + 1))
  done
  printf '[StartMenu]\n'
  printf 'Folder=Quillane\n'
  printf 'Total=2\n'
  printf '0.Name=Quillane\n0.Link=#00/quil\n'
  printf '1.Name=Uninstall Quillane\n1.Link=#00/duruzove\n1.CmdLine=#00/DURUZOVE.DAT\n'
} > "$OUT/SETUP.DAT"

echo "$OUT"
