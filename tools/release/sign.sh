#!/usr/bin/env bash
# Signs Windows programs with Authenticode (SHA-256) through osslsigncode,
# with the vendor's own certificate; the build never holds one. The key comes
# in one of two ways:
#   KESTREL_SIGN_PFX            a PKCS#12 file with the key and its chain,
#     KESTREL_SIGN_PASSWORD_FILE  with its password in a file, or
#     KESTREL_SIGN_PASSWORD       in this variable (never on a command line:
#                                 it reaches osslsigncode through a pipe)
#   KESTREL_SIGN_PKCS11_MODULE  a PKCS#11 module (a hardware token's, or a
#                               signing service's), with
#     KESTREL_SIGN_KEY            the key on it, a pkcs11: URI
#     KESTREL_SIGN_CERTS          its certificate and chain, PEM
#     KESTREL_SIGN_PASSWORD_FILE / KESTREL_SIGN_PASSWORD  the token's PIN, if
#                                 the URI does not carry it
#     KESTREL_SIGN_PKCS11_ENGINE  the OpenSSL engine, where it is not the
#                                 one osslsigncode finds (libengine-pkcs11-openssl)
#   KESTREL_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping service (optional):
#                               a stamped signature stays valid after the
#                               certificate expires
#
#   sign.sh --configured        exits 0 when a key is given, 1 when none is
#   sign.sh IN OUT              writes OUT, IN signed
set -euo pipefail

configured() {
  [ -n "${KESTREL_SIGN_PFX:-}" ] || [ -n "${KESTREL_SIGN_PKCS11_MODULE:-}" ]
}

if [ "${1:-}" = --configured ]; then
  configured
  exit
fi
if [ $# -ne 2 ]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2
  exit 2
fi
in=$1 out=$2
if ! configured; then
  echo "sign.sh: no key given (KESTREL_SIGN_PFX or KESTREL_SIGN_PKCS11_MODULE)" >&2
  exit 2
fi

args=(sign -h sha256)
if [ -n "${KESTREL_SIGN_PFX:-}" ]; then
  args+=(-pkcs12 "$KESTREL_SIGN_PFX")
else
  : "${KESTREL_SIGN_KEY:?KESTREL_SIGN_KEY names the key on the token (a pkcs11: URI)}"
  : "${KESTREL_SIGN_CERTS:?KESTREL_SIGN_CERTS names the certificate of the key and its chain (PEM)}"
  args+=(-pkcs11module "$KESTREL_SIGN_PKCS11_MODULE" -key "$KESTREL_SIGN_KEY" -certs "$KESTREL_SIGN_CERTS")
  if [ -n "${KESTREL_SIGN_PKCS11_ENGINE:-}" ]; then args+=(-pkcs11engine "$KESTREL_SIGN_PKCS11_ENGINE"); fi
fi
if [ -n "${KESTREL_SIGN_PASSWORD_FILE:-}" ]; then
  args+=(-readpass "$KESTREL_SIGN_PASSWORD_FILE")
elif [ -n "${KESTREL_SIGN_PASSWORD+set}" ]; then
  # A pipe of this shell's: the password is in no process's arguments.
  exec 3< <(printf '%s' "$KESTREL_SIGN_PASSWORD")
  args+=(-readpass /dev/fd/3)
fi
if [ -n "${KESTREL_SIGN_TIMESTAMP_URL:-}" ]; then args+=(-ts "$KESTREL_SIGN_TIMESTAMP_URL"); fi

# osslsigncode says "Succeeded" on success; what it says otherwise is the
# reason, and goes to the caller.
rm -f "$out"
if ! log=$(osslsigncode "${args[@]}" -in "$in" -out "$out" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "sign.sh: $in could not be signed" >&2
  rm -f "$out"
  exit 1
fi
