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

files=()   # "path<TAB>folder number<TAB>description", the path relative to the program folder
dirs=()    # "number=#00/folder"
declare -A number   # folder (relative to the program folder) -> its number
next=5
# The setup folder holds each file at the same place as the program folder,
# so files of the same name in different folders stay apart.
add() {    # path relative to the program folder, description
  local rel="$1" dir num
  case "$rel" in
    *$'\n'*|*$'\t'*|*'#'*|' '*|*' '|*'/ '*|*' /'*|'"'*|"'"*)
      echo "make-setup: $rel: a name Setup's script cannot hold" >&2; exit 1;;
  esac
  dir="$(dirname "$rel")"
  if [ "$dir" = . ]; then
    num=0
  else
    num="${number[$dir]:-}"
    if [ -z "$num" ]; then
      num=$next
      [ "$num" -le 99 ] || { echo "make-setup: more folders than Setup can number" >&2; exit 1; }
      number[$dir]=$num
      dirs+=("$num=#00/$dir")
      next=$((next + 1))
    fi
  fi
  mkdir -p "$OUT/$dir"
  cp -p "$BIN/$rel" "$OUT/$rel"
  files+=("$rel"$'\t'"$num"$'\t'"$2")
}

add quil "Quillane"
add setup "Uninstaller"
[ -e "$BIN/libquiltwain.so" ] && add libquiltwain.so "Scanner module"
[ -e "$BIN/quilsane" ] && add quilsane "Scanner helper"
# Every other file of the program folder, in its folders (layouts, texts,
# templates, pictures, icons, help, ...), but no program (the build's
# tests, benchmarks, fuzzers and developer tools stay out) nor what a run
# of the program left there (the news download's header and body, the order
# wizard's notice, downloads and packages, settings).
while IFS= read -r -d '' f; do
  rel="${f#"$BIN"/}"
  case "$rel" in quil|setup|libquiltwain.so|quilsane) continue;; esac
  case "$(basename "$rel")" in
    test_*|bench_*|fuzz_*|*.so|CMake*|*.cmake) continue;;
    NetHdr.msg|NetMsg.bak|*.ini|*.INI|owiz.rtf|owiz-new.rtf|owiz.bin|*.owz) continue;;
  esac
  [ -x "$f" ] && continue
  add "$rel" ""
done < <(find "$BIN" \( -type d \( -name '*_autogen' -o -name CMakeFiles \) -prune \) -o -type f -print0 | sort -z)
if [ -e "$OUT/SETUP.DAT" ] || [ -e "$OUT/README.txt" ]; then
  echo "make-setup: the program folder holds a SETUP.DAT or README.txt of its own" >&2; exit 1
fi

cp "$ROOT/setup/README.txt" "$OUT/README.txt"
space_kb=$(( $(du -sk "$OUT" | cut -f1) + 64 ))

{
  printf '\xEF\xBB\xBF'   # UTF-8, for names beyond ASCII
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
