#!/bin/bash
# Serves the whole system on the simulated devices, in the foreground:
# the serial card reader simulator (with its sample card) on a
# pseudo-terminal published as COM1, the PIN pad simulator on one published
# as PINPAD beside it, the fingerprint sensor simulator (for every sensor
# family's library), and the service on the virtual camera,
# with its demo page on the command port. Ctrl-C stops both.
#
#   packaging/run-simulated.sh [BUILD-FOLDER]      (default: build)
#
# VELM_COMMAND_PORT, VELM_PREVIEW_PORTS ("9999 10001") move the ports.
# VELM_READER picks the ID card reader that comes with the virtual camera:
#   serial  the serial multi-card reader simulator, through Tandrix (default)
#   termb, mt, zz, xt, kt
#           a vendor's reader, through the stand-in of its driver in
#           bin/DIDUD, holding the simulator's sample card holder
#   hid     the HID desk reader simulator (velm-sim-hid, its sample ID and
#           social-security cards), through the KT915P03 facade
# e.g. VELM_READER=xt make run
set -eu

build="${1:-build}"
bin="$(cd "$build/bin" && pwd)"
# Logs beside the build, not in bin/: bin/ stays as a package would install it.
logs="$(cd "$build" && pwd)/log"
command_port="${VELM_COMMAND_PORT:-25014}"
set -- ${VELM_PREVIEW_PORTS:-9999 10001}
preview0="$1"
preview1="$2"

# The reader type of the device-model table, and the driver, of each choice.
card_reader="${VELM_READER:-serial}"
case "$card_reader" in
    termb) reader_type=1 driver=DIDUD/hs/libtermb.so ;;
    serial) reader_type=2 driver=DIDUD/hs/libTandrix.so ;;
    mt) reader_type=3 driver=DIDUD/mt/libmtx_32.so ;;
    zz) reader_type=4 driver=DIDUD/zz/libReadNonContactCard.so ;;
    xt) reader_type=5 driver=DIDUD/xt/libIDCardReader.so ;;
    kt) reader_type=6 driver=DIDUD/kt/libCommonInterface.so ;;
    hid) reader_type=7 driver=DIDUD/kt/libKT915P03.so ;;
    *)
        echo "run-simulated: VELM_READER must be serial, termb, mt, zz, xt, kt or hid" >&2
        exit 1
        ;;
esac
virtual_model=5

for program in VelmPlugin velm-sim-reader velm-sim-pinpad velm-sim-hid velm-sim-fingerprint "$driver"; do
    [ -e "$bin/$program" ] || { echo "run-simulated: $bin/$program is missing; build first" >&2; exit 1; }
done

port_open() {
    (: > "/dev/tcp/127.0.0.1/$1") 2> /dev/null
}
for port in "$command_port" "$preview0" "$preview1"; do
    if port_open "$port"; then
        echo "run-simulated: port $port is in use (is VelmPlugin already running?)" >&2
        exit 1
    fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/velm-run-XXXXXX")"
reader=""
pinpad=""
hid_reader=""
fingerprint=""
service=""

stop() {
    trap - INT TERM EXIT
    if [ -n "$service" ] && kill -0 "$service" 2> /dev/null; then
        kill -TERM "$service" 2> /dev/null || true
        wait "$service" 2> /dev/null || true
    fi
    for simulator in "$reader" "$pinpad" "$hid_reader" "$fingerprint"; do
        if [ -n "$simulator" ] && kill -0 "$simulator" 2> /dev/null; then
            kill -TERM "$simulator" 2> /dev/null || true
            wait "$simulator" 2> /dev/null || true
        fi
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'echo; echo "Stopping."; exit 0' INT TERM

# Waits until a simulator started in the background (pid $2) has written its
# "ready" line into $3; stops the run when it does not come.
wait_ready() {
    tries=0
    until grep -q '^ready ' "$3" 2> /dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ] || ! kill -0 "$2" 2> /dev/null; then
            echo "run-simulated: the $1 simulator did not start:" >&2
            cat "$3" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# The reader: a pseudo-terminal linked as $work/com/COM1, the first port the
# card reader driver tries; VELM_COM_DIR points the driver at that folder.
mkdir "$work/com"
"$bin/velm-sim-reader" "$bin/sim/serial_reader/sample.card" 1 "$work/com" > "$work/reader.out" 2>&1 &
reader=$!
wait_ready "card reader" "$reader" "$work/reader.out"
echo "Card reader: $(cut -d' ' -f2 "$work/reader.out")"
echo "  (velm-sim-reader --control $(cut -d' ' -f3 "$work/reader.out") \"remove idcard\" takes the card out)"

# The PIN pad: PINPAD in the same folder, where LibPIN looks for it.
"$bin/velm-sim-pinpad" "$work/com" > "$work/pinpad.out" 2>&1 &
pinpad=$!
wait_ready "PIN pad" "$pinpad" "$work/pinpad.out"
echo "PIN pad: $(cut -d' ' -f2 "$work/pinpad.out")"
echo "  (velm-sim-pinpad --control $(cut -d' ' -f3 "$work/pinpad.out") \"type 1234\", then \"enter\", types on it)"

# The fingerprint sensor: the sensor libraries' stand-ins (libZAZAPIt.so,
# libzkfp.so, the Aratek control) find it through VELM_FINGERPRINT_SOCKET.
"$bin/velm-sim-fingerprint" --socket "$work/fingerprint.sock" > "$work/fingerprint.out" 2>&1 &
fingerprint=$!
wait_ready "fingerprint sensor" "$fingerprint" "$work/fingerprint.out"
export VELM_FINGERPRINT_SOCKET="$work/fingerprint.sock"
echo "Fingerprint sensor: $VELM_FINGERPRINT_SOCKET"
echo "  (velm-sim-fingerprint --control $(cut -d' ' -f3 "$work/fingerprint.out") \"finger 7\" lays a finger on it, \"lift\" lifts it)"

cat > "$work/VelmPlugin.conf" << EOF
listen = 127.0.0.1 ::1
command_port = $command_port
preview_port_0 = $preview0
preview_port_1 = $preview1
camera = virtual
virtual_model = $virtual_model
EOF

# A vendor's reader: the virtual model comes with it in a copy of the
# device-model table, and its driver's stand-in reads a copy of the sample
# card, which may be edited while the service runs (each read reads it anew).
if [ "$card_reader" != serial ]; then
    python3 -c '
import json, sys
source, target, number, reader = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with open(source, encoding="utf-8") as f:
    table = json.load(f)
for model in table["models"]:
    if model["model"] == number:
        model["reader"] = reader
with open(target, "w", encoding="utf-8") as f:
    json.dump(table, f, ensure_ascii=False, indent=2)
' "$bin/VelmModels.json" "$work/VelmModels.json" "$virtual_model" "$reader_type"
    echo "models = $work/VelmModels.json" >> "$work/VelmPlugin.conf"
fi
if [ "$card_reader" = hid ]; then
    # The HID desk reader below its own root folder, which hid_root names.
    mkdir "$work/hid"
    "$bin/velm-sim-hid" "$work/hid" > "$work/hid.out" 2>&1 &
    hid_reader=$!
    wait_ready "HID reader" "$hid_reader" "$work/hid.out"
    echo "hid_root = $work/hid" >> "$work/VelmPlugin.conf"
    echo "ID card reader: the HID desk reader, through $driver"
    echo "  (velm-sim-hid --control $(cut -d' ' -f3 "$work/hid.out") \"remove idcard\" takes the ID card out)"
elif [ "$card_reader" != serial ]; then
    mkdir "$work/card"
    cp "$bin/sim/serial_reader/sample.card" "$bin/sim/serial_reader/face.png" "$work/card/"
    export VELM_READER_CARD="$work/card/sample.card"
    echo "ID card reader: $card_reader, through $driver"
    echo "  (its card: $VELM_READER_CARD; a [reader] section with attached = no unplugs it)"
fi

mkdir -p "$logs"
LOGS_DIRECTORY="$logs" VELM_COM_DIR="$work/com" "$bin/VelmPlugin" --foreground --config "$work/VelmPlugin.conf" &
service=$!
tries=0
until port_open "$command_port"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$service" 2> /dev/null; then
        echo "run-simulated: VelmPlugin did not start; see $logs/VelmPlugin.log" >&2
        exit 1
    fi
    sleep 0.1
done

echo "VelmPlugin serves on the virtual camera; logs in $logs/"
echo
echo "    Open http://127.0.0.1:$command_port/ in your browser."
echo
echo "Ctrl-C stops everything."
wait "$service" || true
service=""
