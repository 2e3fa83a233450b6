#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: does nothing when all are present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev          # sanitizer build and fuzzers
  qt6-base-dev libgl1-mesa-dev      # editor and viewer windows
  libsqlcipher-dev                  # encrypted catalogue database
  libfreeimage-dev                  # picture fitting
  libjpeg-dev                       # JPEG headers as the decoder reads them (the pictures' memory budget)
  libpng-dev                        # PNG pictures decoded a row at a time (16-bit pictures within the budget)
  libxml2-dev                       # XML imports
  libboost-regex-dev                # script regular expressions
  zlib1g-dev                        # viewer containers and archives
  libasound2-dev                    # viewer speaker mute (mixer)
  qt6-webengine-dev qt6-multimedia-dev qt6-pdf-dev   # the controls that catalogues host
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good  # media player back end
  gstreamer1.0-libav gstreamer1.0-plugins-ugly       # its H.264, AAC, WMV and WMA decoders and the ASF reader
  libgstreamer1.0-dev               # the media player's own source element (files read on a thread of its own)
  libxrandr-dev libxcb-randr0-dev   # viewer display mode switching (and the tests' modes)
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-translations-l10n             # the toolkit's own texts in the editor's language
  qt6-l10n-tools                    # lrelease: the viewer's own texts in Spanish and Basque
  locales libc-l10n                 # the system's reasons of failures in Spanish (the C library has no Basque)
  xvfb xauth                        # running the editor without a screen
  fuse3 libfuse3-dev                # a medium that never answers, for the viewer's driven tests
  openbox x11-utils xdotool         # window manager and X tools of the tests that need an X server
  mujs duktape                      # peer engines of the script speed comparison (tools/)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The editor's languages as locales of the C library, whose Spanish texts tell the system's
# reason of a failure.
if ! locale -a 2>/dev/null | grep -qx 'es_ES.utf8' || ! locale -a 2>/dev/null | grep -qx 'eu_ES.utf8'; then
  $SUDO sed -i -E 's/^# *((es|eu)_ES\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
