#!/bin/sh
# Checks pel-kora-device by hand: echo, generated stream and record, each through the port
# link in a throw-away application folder. Needs python3.
#   tools/check-virtualdevice.sh build/tools/pel-kora-device
set -eu
device=$(realpath "${1:?usage: $0 path/to/pel-kora-device}")
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
link="$XDG_DATA_HOME/Pel-Kora/ports/COM7"

# Starts the device in the background and waits for its "ready" line.
start() {
    "$device" --port 7 --quiet "$@" >"$work/out" &
    pid=$!
    for _ in $(seq 100); do grep -q '^ready$' "$work/out" 2>/dev/null && return; sleep 0.05; done
    echo "device did not start"; exit 1
}
stop() { kill "$pid"; wait "$pid" || true; pid=; }

# The program's side of the line: send a file and/or read until a byte count or hang-up.
cat >"$work/port.py" <<'PY'
import os, sys, tty, select
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY); tty.setraw(fd)
data = open(sys.argv[2], 'rb').read() if sys.argv[2] != '-' else b''
want = int(sys.argv[3]); sent = 0; got = bytearray()
while sent < len(data) or (want >= 0 and len(got) < want) or want < 0:
    r, w, _ = select.select([fd], [fd] if sent < len(data) else [], [], 10)
    if not r and not w: sys.exit("timeout after %d bytes" % len(got))
    if w: sent += os.write(fd, data[sent:sent + 4096])
    if r:
        try: b = os.read(fd, 65536)
        except OSError: break
        if not b: break
        got += b
os.write(1, bytes(got))
PY

head -c 300000 /dev/urandom >"$work/random"

start --echo
python3 "$work/port.py" "$link" "$work/random" 300000 >"$work/echoed"
cmp "$work/random" "$work/echoed"
stop
[ ! -e "$link" ] || { echo "link left behind"; exit 1; }
echo "echo: ok"

"$device" --generate-cp932 1 --save "$work/expected"
start --generate-cp932 1 --wait-open --quit-after-stream
python3 "$work/port.py" "$link" - -1 >"$work/streamed"
wait "$pid"; pid=
cmp "$work/expected" "$work/streamed"
echo "stream: ok ($(wc -c <"$work/streamed") bytes)"

start --record "$work/recorded"
python3 "$work/port.py" "$link" "$work/random" 0 >/dev/null
sleep 0.5
stop
cmp "$work/random" "$work/recorded"
echo "record: ok"
