#!/usr/bin/env bash
# The release's signing step (tools/release/sign.sh) with a throwaway
# certificate made here: a code-signing certificate of a throwaway CA, as a
# password-protected PKCS#12 file and as a key on a software PKCS#11 token.
#   - osslsigncode verify accepts each signed program against that CA;
#   - it rejects a signed copy with one byte of code changed;
#   - a signed agent still starts: given a command line it rejects, it runs
#     as far as saying so in its trace and ends with its unsigned copy's code.
#   check-signing.sh EMULATOR BIN DIST SIGN
# DIST: the programs to sign and verify; BIN: the folder whose agent starts,
# beside the libraries it loads, under EMULATOR.
set -euo pipefail
emulator=$1 bin=$2 dist=$3 sign=$4
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }

for tool in openssl osslsigncode softhsm2-util python3; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is missing: it cannot sign or check here"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The certificates: a CA, and a signer whose certificate allows code signing.
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Throwaway CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Throwaway signer" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile signer.ext \
  -out signer.pem 2>/dev/null
password='a throwaway password'
printf '%s' "$password" >password
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -passout file:password -out signer.pfx

pfx() { KESTREL_SIGN_PFX=signer.pfx KESTREL_SIGN_PASSWORD=$password bash "$sign" "$@"; }

verify() {  # file
  osslsigncode verify -CAfile ca.pem -in "$1" >verify.log 2>&1
}

# One byte of the first section (.text, the code) changed, halfway in.
change_code() {  # in out
  python3 - "$1" "$2" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional_size = struct.unpack_from("<H", data, pe + 20)[0]
section = pe + 24 + optional_size
size, offset = struct.unpack_from("<II", data, section + 16)
data[offset + size // 2] ^= 0x01
open(sys.argv[2], "wb").write(data)
PY
}

for program in "$dist"/*.exe; do
  name=$(basename "$program")
  if ! pfx "$program" "$name"; then fail "$name: sign.sh failed"; continue; fi
  if verify "$name"; then echo "$name: signed with the PKCS#12 key, verified"; else fail "$name: not verified:"; cat verify.log; fi
  change_code "$name" "changed-$name"
  if verify "changed-$name"; then fail "changed-$name: verified with a byte of its code changed"; fi
done

# The same through PKCS#11, with the key on a software token.
export SOFTHSM2_CONF=$work/softhsm2.conf
mkdir tokens
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\n' "$work" >"$SOFTHSM2_CONF"
openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.p8
softhsm2-util --init-token --free --label kestrel --pin 4711 --so-pin 0815 >/dev/null
softhsm2-util --import signer.p8 --token kestrel --label signer --id 01 --pin 4711 >/dev/null
cat signer.pem ca.pem >chain.pem
program=$(ls "$dist"/*.exe | head -n 1)
if KESTREL_SIGN_PKCS11_MODULE=$(find /usr/lib -name libsofthsm2.so -print -quit) \
   KESTREL_SIGN_KEY='pkcs11:token=kestrel;object=signer;type=private' KESTREL_SIGN_CERTS=chain.pem \
   KESTREL_SIGN_PASSWORD=4711 bash "$sign" "$program" token.exe && verify token.exe; then
  echo "$(basename "$program"): signed with the key on the token, verified"
else
  fail "$(basename "$program"): signing through PKCS#11 failed"; cat verify.log 2>/dev/null || true
fi

# The agent, signed, beside the libraries it loads.
mkdir unsigned signed
cp "$bin"/*.dll unsigned/
cp "$bin"/*.dll signed/
cp "$bin/KestrelServ.exe" unsigned/
pfx "$bin/KestrelServ.exe" signed/KestrelServ.exe
verify signed/KestrelServ.exe || fail "$bin/KestrelServ.exe: its signed copy is not verified"
run() {  # folder: the agent with a command line it rejects; prints its exit code and its trace
  local rc=0
  KESTREL_AGENT_TRACE=$work/$1.trace "$emulator" "$work/$1/KestrelServ.exe" reject >/dev/null 2>&1 || rc=$?
  echo "$rc $(tr -d '\r' <"$work/$1.trace" 2>/dev/null | grep -c 'command line rejected' || true)"
}
unsigned=$(run unsigned)
signed=$(run signed)
echo "$bin/KestrelServ.exe (exit code, trace lines): unsigned $unsigned, signed $signed"
if [ "${unsigned#* }" != 1 ]; then fail "the unsigned agent did not run as far as rejecting its command line"; fi
if [ "$signed" != "$unsigned" ]; then fail "the signed agent ended otherwise than its unsigned copy"; fi

echo "$failures failed"
[ "$failures" = 0 ]
