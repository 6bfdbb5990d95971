# ./dev.sh setup: the Debian packages the build and the tests need, and the
# question whether this kernel starts 32-bit programs (which decides whether
# 32-bit Wine is installed and the 32-bit tree runs).

# The MinGW-w64 cross compilers (posix threads) for the shipped 32-bit
# programs and for the 64-bit test build, 64-bit Wine, a virtual display,
# CMake, GoogleTest sources, ImageMagick for screenshots, cairo for the art
# generator, icoutils to check icons; for the demo's desktop a compositing
# manager and a window manager; a CPU hog for the tests' load mode;
# clang-tidy with clang's own headers, and clang-format, for the checks of
# the sources; mmdebstrap for the second Wine's root, and uidmap for making
# it without root's rights; osslsigncode and openssl to sign a release, and
# a software PKCS#11 token with OpenSSL's engine for it, to test signing
# with a key on a token.
packages=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
          wine wine64 xvfb cmake make g++ pkg-config googletest imagemagick
          libcairo2-dev fonts-dejavu-core icoutils x11-utils xcompmgr openbox
          stress-ng clang-tidy clang-format libclang-common-14-dev python3 git
          mmdebstrap uidmap osslsigncode openssl softhsm2 libengine-pkcs11-openssl)

# Whether this kernel starts 32-bit x86 programs. Kernels differ: some have
# the 32-bit emulation switched off, whatever the CPU can do, so we ask the
# kernel itself with the smallest i386 Linux program there is (headers and
# three instructions: exit(0)). Sets can32 to 1 or 0, and why32 to the reason.
can32=
why32=
probe_32bit() {
  [ -z "$can32" ] || return 0
  local probe out
  mkdir -p "$build"
  probe=$build/probe-i386
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00%b%b%b%b%b' \
    '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
    '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' \
    '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
    '\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
    '\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  if out=$("$probe" 2>&1); then
    can32=1
  else
    can32=0
    why32=${out##*: }
    [ -n "$why32" ] || why32="the probe ended with an error"
  fi
}

# The line that says the 32-bit tree does not run here, and why.
say_no32() { log "32-bit run skipped: this kernel cannot start 32-bit programs ($why32)"; }

cmd_setup() {
  local missing=() wanted=("${packages[@]}") p name arch state
  local -A installed=()
  probe_32bit
  # 32-bit Wine for the 32-bit test run, where the kernel can start it.
  if [ "$can32" = 1 ]; then wanted+=(wine32:i386); fi
  # One question to dpkg for all of them: a run of a few tests should not
  # wait on a dozen.
  while read -r name arch state; do
    if [ "$state" = ii ]; then installed[$name]=1 installed[$name:$arch]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Architecture} ${db:Status-Abbrev}\n' "${wanted[@]}" 2>/dev/null || true)
  for p in "${wanted[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  if [ "$can32" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    as_root dpkg --add-architecture i386
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
