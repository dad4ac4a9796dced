#!/usr/bin/env bash
# How long one Server-Sent Event takes to reach every phone, on 127.0.0.1:
# for each client count, P load-client processes open the connections (one
# process holds --per-process of them), the last one fires K events, and
# every connection's delivery latency is merged into p50/p90/p99/max, with
# the clients that got each event and the server's memory per client. Every
# client comes from 127.0.0.1: the rooms started here (room, caller) raise
# tallumo-room's --max-per-address to take them all.
#
#   bench/delivery_bench.sh [OPTION]...
#     --build DIR          the build folder (build)
#     --clients N,N,...    client counts to run (2000,10000)
#     --per-process N      connections of one load-client process (2500)
#     --rounds K           events measured at each count (10)
#     --gap-ms N           pause between events (300)
#     --target floor|room|caller|given
#                          floor: start tallumo_sse_floor_server and fire by
#                          POST /fire (the default); room: start tallumo-room
#                          with a fake caller (bench/room_bench_caller.py)
#                          that calls a ball on command and notes the moment
#                          it sends it, and run the floor and the room side by
#                          side at each count, then the reconnect storm;
#                          caller: at each count the real caller's window
#                          (tallumo_caller_bench's BM_WindowCallServing)
#                          starts its own tallumo-room, and each event is a
#                          ball typed in it: the window's processor and wall
#                          time of each reaction beside the delivery from the
#                          host's Enter to every phone;
#                          given: measure a server already running, given by
#                          --port and --server-pid, fired by --trigger-cmd
#     --storm N            room: phones in the reconnect storm (the largest
#                          count; 0 for none)
#     --storm-missed K     room: calls made while the room is down (3)
#     --port N             the server's port (--target given)
#     --server-pid PID     the server's process, for its memory (--target given)
#     --trigger-cmd CMD    the command that makes the server send one event
#                          (--target given)
#     --event NAME         count only events of this name
#     --ready-on-event     a connection is ready at its first event (a server
#                          that sends the game's state first)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
clients_list=2000,10000
per_process=2500
rounds=10
gap_ms=300
target=floor
room_port=
room_pid=
trigger_cmd=
event=
ready_on_event=
storm=
storm_missed=3

while [ "$#" -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --clients) clients_list=$2; shift 2 ;;
    --per-process) per_process=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --gap-ms) gap_ms=$2; shift 2 ;;
    --target) target=$2; shift 2 ;;
    --port) room_port=$2; shift 2 ;;
    --server-pid) room_pid=$2; shift 2 ;;
    --trigger-cmd) trigger_cmd=$2; shift 2 ;;
    --event) event=$2; shift 2 ;;
    --storm) storm=$2; shift 2 ;;
    --storm-missed) storm_missed=$2; shift 2 ;;
    --ready-on-event) ready_on_event=1; shift ;;
    *) echo "delivery_bench: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$target" in
  floor | room | caller) ;;
  given)
    if [ -z "$room_port" ] || [ -z "$room_pid" ] || [ -z "$trigger_cmd" ]; then
      echo "delivery_bench: --target given needs --port, --server-pid and --trigger-cmd" >&2
      exit 2
    fi ;;
  *) echo "delivery_bench: --target is floor, room, caller or given" >&2; exit 2 ;;
esac
# Every connection is a descriptor, in this script's children too.
ulimit -n "$(ulimit -Hn)"

build=$(realpath "$build")
server_program=$build/bench/tallumo_sse_floor_server
client_program=$build/bench/tallumo_sse_load_client
storm_program=$build/bench/tallumo_sse_storm_client
room_program=$build/room/tallumo-room
window_program=$build/bench/tallumo_caller_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tallumo-delivery-XXXXXX")
server_pid=
caller_pid=
window_pid=
client_pids=()
stop_all() {
  for pid in "${client_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  client_pids=()
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  server_pid=
}
stop_caller() {
  if [ -n "$caller_pid" ]; then
    echo quit >"$work/commands"
    wait "$caller_pid" 2>/dev/null || true
  fi
  caller_pid=
}
stop_window() {
  if [ -n "$window_pid" ]; then
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
  fi
  window_pid=
}
trap 'stop_all; stop_caller; stop_window; rm -rf "$work"' EXIT

# Waits until FILE has a line starting with WORD, or SECONDS pass.
await_line() {
  local file=$1 word=$2 seconds=$3 waited=0
  until grep -q "^$word" "$file" 2>/dev/null; do
    if [ "$waited" -ge $((seconds * 20)) ]; then
      echo "delivery_bench: no '$word' in $file after ${seconds}s" >&2
      cat "$file" >&2 || true
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
}

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# The nearest-rank percentile Q (0..1) of the sorted numbers in FILE, in ms.
percentiles() {
  awk -v n="$(wc -l <"$1")" '
    BEGIN { split("0.50 0.90 0.99 1", q, " ") }
    { v[NR] = $1 }
    END {
      for (i = 1; i <= 4; i++) {
        k = int(q[i] * (n - 1)) + 1
        printf "%s %.3f  ", (i == 4 ? "max" : "p" q[i] * 100), v[k] / 1e6
      }
      printf "(%d deliveries)\n", n
    }' "$1"
}

# The room's port and process, as its caller last told them.
room_port_now() { awk '/^port/ { p = $2 } END { print p }' "$work/caller.out"; }
room_pid_now() { awk '/^pid/ { p = $2 } END { print p }' "$work/caller.out"; }

start_room() {
  mkfifo "$work/commands"
  mkdir -p "$work/state"
  python3 "$here/room_bench_caller.py" "$room_program" "$work/state" "$work/commands" \
    "$work/room_send_times" >"$work/caller.out" 2>&1 &
  caller_pid=$!
  await_line "$work/caller.out" pid 20
}

# The caller's window with its room (BM_WindowCallServing), one ball typed
# at each "call" in the FIFO, each send moment noted in RUN_DIR/send_times.
start_window() {
  local run_dir=$1 clients=$2
  [ -p "$work/commands" ] || mkfifo "$work/commands"
  "$window_program" --benchmark_filter=BM_WindowCallServing \
    --benchmark_out="$run_dir/window.json" --benchmark_out_format=json \
    --serve-commands="$work/commands" --serve-send-times="$run_dir/send_times" \
    --serve-rounds="$rounds" --serve-players="$clients" </dev/null >"$run_dir/window.out" 2>&1 &
  window_pid=$!
  await_line "$run_dir/window.out" pid 120
}

# The window's figures, once every phone has had every call and it ended.
report_window() {
  local run_dir=$1 clients=$2
  if kill -0 "$window_pid" 2>/dev/null; then echo quit >"$work/commands"; fi
  wait "$window_pid" || echo "delivery_bench: the caller's benchmark failed" >&2
  window_pid=
  echo "== caller: the window's whole reaction to a call, its room serving $clients clients =="
  python3 - "$run_dir/window.json" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
if run.get("error_occurred"):
    sys.exit("delivery_bench: the caller's benchmark: " + run.get("error_message", ""))
def figures(name):
    return "p50 %.3f  p99 %.3f  max %.3f" % tuple(run[f"{name}_{q}_ms"] for q in ("p50", "p99", "max"))
print(f"main thread's processor time (ms): {figures('cpu')}  ({run['iterations']} calls)")
print(f"wall time (ms): {figures('wall')}")
print(f"a call's main thread switched out: {run['waits']:.1f} times waiting, {run['preemptions']:.1f} times preempted")
print(f"players the window was told of at each call: at least {int(run['players'])}")
PY
}

# The same reaction in the same window without its room (BM_WindowCall), for
# the difference the room and its players make.
report_window_alone() {
  "$window_program" --benchmark_filter='^BM_WindowCall/10000/0/' \
    --benchmark_out="$work/alone.json" --benchmark_out_format=json >"$work/alone.out" 2>&1
  python3 - "$work/alone.json" <<'PY'
import json, sys
run = json.load(open(sys.argv[1]))["benchmarks"][0]
print("== the same window without a room (BM_WindowCall, mean of %d calls) ==" % run["iterations"])
print("main thread's processor time (ms): %.3f  wall time (ms): %.3f" % (run["cpu_time"], run["real_time"]))
print(f"a call's main thread switched out: {run['waits']:.1f} times waiting, {run['preemptions']:.1f} times preempted")
PY
}

# One count against one server (floor, room, caller or given); the p99 is left in
# $work/p99.KIND.COUNT for the ratio.
run_count() {
  local kind=$1 clients=$2 run_dir=$work/$1.$2
  mkdir -p "$run_dir"
  local port pid
  local extra=()
  if [ "$kind" = floor ]; then
    "$server_program" --port 0 --max-connections $((clients + 64)) </dev/null \
      >"$run_dir/server.out" 2>&1 &
    server_pid=$!
    await_line "$run_dir/server.out" port 10
    port=$(awk '/^port/ { print $2 }' "$run_dir/server.out")
    pid=$server_pid
  elif [ "$kind" = room ]; then
    port=$(room_port_now)
    pid=$(room_pid_now)
    # The caller notes each send moment in this run's own file.
    trigger_cmd="echo call >'$work/commands'"
    extra=(--event call --ready-on-event --trigger-writes-times)
    ln -sf "$work/room_send_times" "$run_dir/send_times"
    : >"$work/room_send_times"
  elif [ "$kind" = caller ]; then
    start_window "$run_dir" "$clients"
    port=$(awk '/^port/ { print $2 }' "$run_dir/window.out")
    pid=$(awk '/^pid/ { print $2 }' "$run_dir/window.out")
    trigger_cmd="echo call >'$work/commands'"
    extra=(--event call --ready-on-event --trigger-writes-times)
  else
    port=$room_port
    pid=$room_pid
  fi
  local rss_before
  rss_before=$(rss_kib "$pid")

  local processes=$(((clients + per_process - 1) / per_process))
  local common=(--port "$port" --rounds "$rounds" --gap-ms "$gap_ms" --timeout 60
    --server-pid "$pid" --send-times "$run_dir/send_times")
  [ -n "$event" ] && common+=(--event "$event")
  [ -n "$ready_on_event" ] && common+=(--ready-on-event)
  common+=("${extra[@]}")
  local fire=(--fire-url "http://127.0.0.1:$port/fire")
  [ "$kind" != floor ] && fire=(--trigger-cmd "$trigger_cmd")

  client_pids=()
  local i left=$clients share
  for ((i = 1; i <= processes; i++)); do
    share=$((left < per_process ? left : per_process))
    left=$((left - share))
    local role=(--passive)
    [ "$i" -eq "$processes" ] && role=("${fire[@]}")
    "$client_program" "${common[@]}" "${role[@]}" --connections "$share" \
      --latencies-out "$run_dir/latencies.$i" >"$run_dir/client.$i" 2>&1 &
    client_pids+=($!)
    # Each process connects alone, so that the firing one starts last.
    await_line "$run_dir/client.$i" ready 90
  done
  local rss_connected
  rss_connected=$(rss_kib "$pid")
  local failed=0
  for pid_i in "${client_pids[@]}"; do wait "$pid_i" || failed=1; done
  client_pids=()

  cat "$run_dir"/latencies.* | sort -n >"$run_dir/all"
  local got rss_end clients_rss
  got=$(cat "$run_dir"/client.* | awk '/^round/ { got[$2] += $4 } END {
      low = -1; for (r in got) if (low < 0 || got[r] < low) low = got[r]; print low }')
  rss_end=$(awk '/^rss_kib/ && $5 != "" { print $5 }' "$run_dir/client.$processes")
  clients_rss=$(cat "$run_dir"/client.* | awk '/^rss_kib/ { s += $3 } END { print s }')
  echo "== $kind: $clients clients, $processes load processes, $rounds events =="
  echo "delivery latency (ms): $(percentiles "$run_dir/all")"
  awk -v n="$(wc -l <"$run_dir/all")" '{ v[NR] = $1 } END {
      print v[int(0.99 * (n - 1)) + 1] / 1e6 }' "$run_dir/all" >"$work/p99.$kind.$clients"
  echo "clients that got each event: at least $got of $clients"
  awk -v a="$rss_before" -v b="$rss_connected" -v c="$rss_end" -v n="$clients" 'BEGIN {
      printf "server VmRSS: %d KiB idle, %d KiB connected, %d KiB after the events: %.2f KiB per client over idle, %.2f KiB per client of the whole\n",
        a, b, c, (c - a) / n, c / n }'
  echo "load clients' VmRSS: $clients_rss KiB in all"
  [ "$failed" -eq 0 ] || echo "delivery_bench: some load process saw a connection fail or an event missing" >&2
  if [ "$kind" = caller ]; then report_window "$run_dir" "$clients"; fi
  if [ "$kind" = floor ]; then
    stop_all
  else
    for pid_i in "${client_pids[@]}"; do kill "$pid_i" 2>/dev/null || true; done
    client_pids=()
  fi
  if [ "$kind" = floor ]; then
    sed -n 's/^events [0-9]*, clients at the end [0-9]*, /server: /p' "$run_dir/server.out"
  fi
}

# Every phone dropped at once: the room killed, calls made while it is
# down, the room started again and told the game; each phone comes back
# after the retry time with Last-Event-ID. Timed from the kill to the last
# phone back with every call it missed.
run_storm() {
  local clients=$1 run_dir=$work/storm
  mkdir -p "$run_dir"
  local port processes i left=$clients share
  port=$(room_port_now)
  processes=$(((clients + per_process - 1) / per_process))
  client_pids=()
  for ((i = 1; i <= processes; i++)); do
    share=$((left < per_process ? left : per_process))
    left=$((left - share))
    "$storm_program" "$port" "$share" "$run_dir/last_id" "$run_dir/phones.$i" \
      >"$run_dir/client.$i" 2>&1 &
    client_pids+=($!)
    await_line "$run_dir/client.$i" ready 120
  done
  local rss
  rss=$(rss_kib "$(room_pid_now)")
  listen_counters >"$run_dir/counters.before"
  echo "storm $storm_missed $run_dir/last_id" >"$work/commands"
  local failed=0
  for pid_i in "${client_pids[@]}"; do wait "$pid_i" || failed=1; done
  client_pids=()
  local killed back last bad
  killed=$(awk '/^storm killed/ { print $3 }' "$work/caller.out")
  back=$(cat "$run_dir"/client.* | awk '/^back/ { s += $2 } END { print s }')
  bad=$(cat "$run_dir"/client.* | awk '/^bad/ { s += $2 } END { print s }')
  last=$(cat "$run_dir"/client.* | awk '/^last-back/ && $2 > m { m = $2 } END { print m }')
  echo "== room: reconnect storm, $clients phones dropped at once, $storm_missed calls missed =="
  echo "room VmRSS before the storm: $rss KiB"
  awk -v k="$killed" -v l="$last" -v b="$back" -v n="$clients" -v bad="$bad" 'BEGIN {
      printf "back with every call missed: %d of %d (%d missed or doubled one), the last %.3f s after the kill\n",
        b - bad, n, bad, (l - k) / 1e9 }'
  # Where the time went: each phone's tries and the moment its stream
  # answered again, and what the kernel's listening queues turned away.
  cat "$run_dir"/phones.* | awk -v k="$killed" '
    { tries[$1]++; if ($2 > 0) print ($2 - k) / 1e9 > "/dev/stderr" }
    END { printf "phones by connections tried after the drop:"
          for (t in tries) printf " %d: %d,", t, tries[t]; printf "\n" }' \
    2>"$run_dir/answered"
  sort -n "$run_dir/answered" | awk '{ v[NR] = $1 } END {
      printf "streams answered again (s after the kill): first %.3f, p50 %.3f, p90 %.3f, last %.3f\n",
        v[1], v[int(0.5 * (NR - 1)) + 1], v[int(0.9 * (NR - 1)) + 1], v[NR] }'
  listen_counters | paste "$run_dir/counters.before" - | awk '{
      printf "%s %d  ", $1, $4 - $2 } END { printf "(the whole machine, during the storm)\n" }'
  echo "the machine's queues: net.core.somaxconn $(cat /proc/sys/net/core/somaxconn)," \
    "net.ipv4.tcp_max_syn_backlog $(cat /proc/sys/net/ipv4/tcp_max_syn_backlog)," \
    "net.ipv4.tcp_syncookies $(cat /proc/sys/net/ipv4/tcp_syncookies)"
  [ "$failed" -eq 0 ] || echo "delivery_bench: a storm process failed" >&2
}

# The kernel's counts of connections its listening queues turned away, one
# "NAME VALUE" a line (TcpExt of /proc/net/netstat).
listen_counters() {
  awk '/^TcpExt:/ { if (!names) { for (i = 2; i <= NF; i++) name[i] = $i; names = 1; next }
                   for (i = 2; i <= NF; i++) value[name[i]] = $i }
       END { split("ListenOverflows ListenDrops TCPReqQFullDoCookies TCPReqQFullDrop", want, " ")
             for (i = 1; i <= 4; i++) print want[i], value[want[i]] + 0 }' /proc/net/netstat
}

IFS=, read -r -a counts <<<"$clients_list"
if [ "$target" = room ]; then
  start_room
  for clients in "${counts[@]}"; do
    run_count floor "$clients"
    run_count room "$clients"
    awk -v r="$(cat "$work/p99.room.$clients")" -v f="$(cat "$work/p99.floor.$clients")" \
      -v n="$clients" 'BEGIN { printf "== %d clients: room p99 %.1f ms / floor p99 %.1f ms = %.2fx ==\n", n, r, f, r / f }'
  done
  [ -n "$storm" ] || storm=${counts[-1]}
  [ "$storm" -gt 0 ] && run_storm "$storm"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
elif [ "$target" = caller ]; then
  for clients in "${counts[@]}"; do run_count caller "$clients"; done
  report_window_alone
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
else
  for clients in "${counts[@]}"; do run_count "$target" "$clients"; done
fi
