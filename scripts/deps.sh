#!/usr/bin/env bash
# Installs every Debian package the build, the program and the test suite need.
# Only what is missing is installed; runs as root or through sudo.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config python3
  # toolkit and libraries the program links
  qt6-base-dev qt6-image-formats-plugins libqt6svg6
  zlib1g-dev libjpeg62-turbo-dev
  # metafile record layouts and checks
  libuemf-dev
  # the glyph renderer text output measures (the toolkit draws text with it)
  libfreetype-dev
  # fonts metric-compatible with the faces designs name
  fonts-liberation2 fontconfig
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # bar code peers for the tests: an encoder and a scanner
  zint zbar-tools
  # reference picture encoders and decoders for the picture tests
  imagemagick netpbm
  # telling written file formats apart in tests
  file
  # running the program and widget tests without a display
  xvfb xauth
  # driving the real program on a private X server in the end-to-end tests
  xdotool x11-utils xclip
  # checking printed PDF output in tests (page count, text positions, rasters)
  poppler-utils
  # dBASE test tables: written with python3-dbf, read back with python3-dbfread
  python3-dbf python3-dbfread
  # compound files: read by the importer, written by its test fixtures
  libgsf-1-dev
  # scanning: SANE for the source manager, scanimage and the test backend for the tests
  libsane-dev sane-utils
  # building tiny symbol and bitmap test fonts for the font-list tests
  python3-fonttools
  # the program and document icons, drawn as SVG and turned into PNG sizes at build time
  librsvg2-bin
  # the pictures of the common toolbar commands (copied into the program folder)
  adwaita-icon-theme
  # desktop integration: the document types, the menu entry and its check, and
  # the freedesktop tools the tests use to look a design's type and program up
  shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl
  # gio, which starts menu entries as the desktop does (Setup's tests start theirs with it)
  libglib2.0-bin
  # printing to real printers: the CUPS client library, and for the tests a
  # private scheduler with a PDF-writing queue (ipptool reads job attributes)
  libcups2-dev cups cups-client cups-ipp-utils printer-driver-cups-pdf
  # reference Blowfish and DES for the cryptography tests
  python3-cryptography
  # a real HTTP proxy for the internet-client tests (the program alone, no service)
  tinyproxy-bin
  # fuzzing the readers (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # an independent RTF reader the rich-text tests check the program's RTF against
  unrtf
  # a real FTP server for the FTP-client tests, started by the tests themselves
  python3-pyftpdlib
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "deps.sh: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
