#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine (only what is missing).
set -euo pipefail
# The scripts under tools/ that made the committed oracle tables also need python3-mpmath,
# python3-numpy and python3-scipy; the build and the tests do not. The display backend builds on
# Xlib with MIT-SHM (libx11-dev, libxext-dev); its tests run under Xvfb with XTest input
# (libxtst-dev, xvfb) and read the clipboard with xclip. Printers write PDF through cairo
# (libcairo2-dev); the printing tests read the PDFs with poppler's pdfinfo and pdftotext. gnumeric
# (ssconvert) and libreoffice-calc-nogui (soffice) are the peers that the converters' round trips
# are checked by.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
          libfreetype-dev libfontconfig-dev fontconfig fonts-liberation libgsf-1-dev python3-olefile
          libx11-dev libxext-dev libxtst-dev xvfb xclip libcairo2-dev poppler-utils
          libxlsxwriter-dev liborcus-dev gnumeric libreoffice-calc-nogui)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
