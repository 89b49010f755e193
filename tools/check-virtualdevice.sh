#!/bin/sh
# Checks pel-kora-device by hand: echo, generated stream, record and the null-modem relay
# (both ways at once, unpaced and paced), each through the port links in a throw-away
# application folder. Needs python3.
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

# Two programs on a null-modem pair: each sends its own bytes and reads what the other sent,
# both at the same time; prints the seconds the slower direction took.
cat >"$work/pair.py" <<'PY'
import os, sys, tty, select, time
fds = [os.open(p, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK) for p in sys.argv[1:3]]
for fd in fds: tty.setraw(fd)
data = [open(p, 'rb').read() for p in sys.argv[3:5]]
sent = [0, 0]; got = [bytearray(), bytearray()]; start = time.time()
while any(len(got[i]) < len(data[1 - i]) for i in range(2)):
    w = [fds[i] for i in range(2) if sent[i] < len(data[i])]
    r, w, _ = select.select(fds, w, [], 10)
    if not r and not w: sys.exit("timeout: got %d and %d bytes" % (len(got[0]), len(got[1])))
    for i in range(2):
        if fds[i] in w: sent[i] += os.write(fds[i], data[i][sent[i]:sent[i] + 4096])
        if fds[i] in r: got[i] += os.read(fds[i], 65536)
for i in range(2):
    if bytes(got[i]) != data[1 - i]: sys.exit("port %d got other bytes than were sent" % (i + 1))
print("%.2f" % (time.time() - start))
PY

head -c 200000 /dev/urandom >"$work/other"
nullmodem() {
    "$device" --null-modem 7 8 --quiet "$@" >"$work/out" &
    pid=$!
    for _ in $(seq 100); do grep -q '^ready$' "$work/out" 2>/dev/null && return; sleep 0.05; done
    echo "null modem did not start"; exit 1
}
nullmodem
python3 "$work/pair.py" "$link" "$XDG_DATA_HOME/Pel-Kora/ports/COM8" "$work/random" "$work/other" >/dev/null
stop
[ ! -e "$link" ] && [ ! -e "$XDG_DATA_HOME/Pel-Kora/ports/COM8" ] || { echo "links left behind"; exit 1; }
echo "null modem, both ways: ok"

# Paced: 20 kB each way at 10,000 bytes/s takes about two seconds, never much less.
head -c 20000 "$work/random" >"$work/a"; head -c 20000 "$work/other" >"$work/b"
nullmodem --rate 10000
seconds=$(python3 "$work/pair.py" "$link" "$XDG_DATA_HOME/Pel-Kora/ports/COM8" "$work/a" "$work/b")
stop
python3 -c "import sys; s = float(sys.argv[1]); sys.exit(0 if 1.7 <= s <= 4 else 'paced relay took %.2f s, not about 2' % s)" "$seconds"
echo "null modem, paced both ways: ok ($seconds s for 20000 bytes each way at 10000 bytes/s)"
