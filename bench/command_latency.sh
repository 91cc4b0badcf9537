#!/usr/bin/env bash
# Command-port latency of VelmPlugin against a bare libwebsockets echo server,
# with a third server for scale: the same echo passing every message through a
# worker thread and back, the two thread hand-overs the service's design
# prescribes and nothing else.
#
# usage: bench/command_latency.sh BUILD_DIR
#   BENCH_ROUNDS       rounds, each measuring both servers (default 5)
#   BENCH_ROUND_TRIPS  timed round trips per server and round (default 2000)
#   BENCH_CPU          the one CPU that client and servers are pinned to
#                      (default the last one); "none" lets the scheduler choose
#
# The servers run side by side and are measured in rotating rounds, so
# that a noisy neighbour on a shared machine hits every distribution alike;
# the report is on the pooled samples. Everything shares one CPU because a
# round trip across cores is dominated by the wake-up of the other core, which
# on a virtual machine swings by a factor of four from one connection to the
# next and drowns the difference between the servers. Exits 0 whatever the ratio: the target
# line is information; only a broken run exits non-zero.
set -euo pipefail

readonly MESSAGE='{"id": 129}'
# On the service's own work: its latency over the relay's, which has the
# design's two thread hand-overs and nothing else.
readonly TARGET_P50_RATIO=1.2
readonly STARTUP_WAIT_TENTHS=100   # 10 s for a server to accept connections
readonly STOP_WAIT_TENTHS=30
readonly PYTHON=/usr/bin/python3
ROUNDS=${BENCH_ROUNDS:-5}
ROUND_TRIPS=${BENCH_ROUND_TRIPS:-2000}
PIN_CPU=${BENCH_CPU:-$(($(nproc) - 1))}
# Sets the CPU affinity, then becomes the program: same pid, threads inherit it.
readonly PIN_SCRIPT='import os, sys; os.sched_setaffinity(0, {int(sys.argv[1])}); os.execv(sys.argv[2], sys.argv[2:])'

die() { echo "bench: $*" >&2; exit 1; }

[[ $# -eq 1 ]] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
BUILD=$(cd "$1" && pwd) || die "no build folder $1"
SERVICE_BIN=$BUILD/bin/VelmPlugin
ECHO_BIN=$BUILD/bench/bench_echo_server
CLIENT_BIN=$BUILD/bench/bench_ws_client
for program in "$SERVICE_BIN" "$ECHO_BIN" "$CLIENT_BIN"; do
    [[ -x $program ]] || die "$program is missing (build the 'benchmarks' target)"
done
[[ $ROUNDS =~ ^[1-9][0-9]*$ && $ROUND_TRIPS =~ ^[1-9][0-9]*$ ]] \
    || die "BENCH_ROUNDS and BENCH_ROUND_TRIPS must be positive integers"
PIN=()
PLACEMENT="the scheduler places client and servers"
if [[ $PIN_CPU != none ]]; then
    PLACEMENT="client and servers on CPU $PIN_CPU"
    [[ $PIN_CPU =~ ^[0-9]+$ ]] && ((PIN_CPU < $(nproc))) || die "BENCH_CPU must be a CPU number below $(nproc) or none"
    PIN=("$PYTHON" -c "$PIN_SCRIPT" "$PIN_CPU")
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/velm-bench.XXXXXX")
SERVICE_PID=
ECHO_PID=
RELAY_PID=

stop_process() {
    local pid=$1
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < STOP_WAIT_TENTHS; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    stop_process "$SERVICE_PID"
    stop_process "$ECHO_PID"
    stop_process "$RELAY_PID"
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Ports the kernel hands out as free, all held at once so they differ.
free_ports() {
    "$PYTHON" - "$1" <<'EOF'
import socket, sys
held = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in held:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in held))
EOF
}

# Waits until PORT accepts a TCP connection, as long as PID is alive.
wait_for_port() {
    local name=$1 pid=$2 port=$3 output=$4
    for ((i = 0; i < STARTUP_WAIT_TENTHS; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            tail -n 20 "$output" >&2 || true
            die "$name exited before listening on 127.0.0.1:$port"
        fi
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    tail -n 20 "$output" >&2 || true
    die "$name does not accept connections on 127.0.0.1:$port"
}

read -r COMMAND_PORT PREVIEW_PORT_0 PREVIEW_PORT_1 ECHO_PORT RELAY_PORT <<<"$(free_ports 5)"

mkdir -p "$WORK/logs"
cat >"$WORK/velm.conf" <<EOF
command_port = $COMMAND_PORT
preview_port_0 = $PREVIEW_PORT_0
preview_port_1 = $PREVIEW_PORT_1
EOF

LOGS_DIRECTORY=$WORK/logs "${PIN[@]}" "$SERVICE_BIN" --foreground --config "$WORK/velm.conf" \
    >"$WORK/service.out" 2>&1 &
SERVICE_PID=$!
"${PIN[@]}" "$ECHO_BIN" "$ECHO_PORT" >"$WORK/echo.out" 2>&1 &
ECHO_PID=$!
"${PIN[@]}" "$ECHO_BIN" "$RELAY_PORT" --relay >"$WORK/relay.out" 2>&1 &
RELAY_PID=$!
wait_for_port VelmPlugin "$SERVICE_PID" "$COMMAND_PORT" "$WORK/service.out"
wait_for_port bench_echo_server "$ECHO_PID" "$ECHO_PORT" "$WORK/echo.out"
wait_for_port "bench_echo_server --relay" "$RELAY_PID" "$RELAY_PORT" "$WORK/relay.out"

# One client run: a fresh connection, its own warm-up, ROUND_TRIPS timed.
measure() {
    local label=$1 port=$2 round=$3 summary
    summary=$("${PIN[@]}" "$CLIENT_BIN" --samples "$WORK/$label.samples" 127.0.0.1 "$port" \
        "$ROUND_TRIPS" "$MESSAGE") || die "$label round $round failed"
    printf 'round %d  %-8s %s\n' "$round" "$label" "$summary"
}

echo "VelmPlugin command port vs bare libwebsockets echo: $ROUNDS rounds x $ROUND_TRIPS round trips of $MESSAGE"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $PLACEMENT"
SERVERS=("service $COMMAND_PORT" "echo $ECHO_PORT" "relay $RELAY_PORT")
for ((round = 1; round <= ROUNDS; round++)); do
    # Which server goes first rotates, so none always follows another.
    for ((i = 0; i < ${#SERVERS[@]}; i++)); do
        read -r label port <<<"${SERVERS[$(((round - 1 + i) % ${#SERVERS[@]}))]}"
        measure "$label" "$port" "$round"
    done
done

"$PYTHON" - "$WORK/service.samples" "$WORK/echo.samples" "$WORK/relay.samples" "$TARGET_P50_RATIO" <<'EOF'
import math, sys

def load(path):
    with open(path) as f:
        return sorted(float(line) for line in f if line.strip())

def percentile(sorted_samples, percent):
    # Nearest rank, the same rule as bench_ws_client's own summary line.
    rank = max(1, math.ceil(percent / 100 * len(sorted_samples)))
    return sorted_samples[min(rank, len(sorted_samples)) - 1]

def summary(samples):
    return {"p50": percentile(samples, 50), "p99": percentile(samples, 99),
            "mean": sum(samples) / len(samples), "n": len(samples)}

service, echo, relay = (summary(load(path)) for path in sys.argv[1:4])
target = float(sys.argv[4])
print()
print("pooled round-trip latency (microseconds)")
print(f"{'':22}{'p50':>10}{'p99':>10}{'mean':>10}{'n':>8}")
for name, s in (("VelmPlugin", service), ("lws echo", echo), ("echo via a worker", relay)):
    print(f"{name:22}{s['p50']:10.1f}{s['p99']:10.1f}{s['mean']:10.1f}{s['n']:8d}")

def ratio(label, a, b):
    print(f"{label:47}p50 {a['p50'] / b['p50']:.2f}   p99 {a['p99'] / b['p99']:.2f}")

ratio("ratio service/echo:", service, echo)
ratio("  the hand-overs alone (via worker/echo):", relay, echo)
ratio("  the service's own work (service/via worker):", service, relay)
verdict = "PASS" if service["p50"] / relay["p50"] <= target else "FAIL"
print(f"target: p50 ratio service/via worker <= {target}  {verdict} (information only)")
EOF
