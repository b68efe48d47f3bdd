#!/usr/bin/env bash
# The games service's load figures, each the median of RUNS runs (default 3) of
# BENCH_SECONDS (default 10): verified submissions as fast as the server answers and at
# a fixed 2000 a second, top-100 board reads (wrk), a player's rank on a board of a million
# players, and PostgreSQL's own one-insert rate on this machine (pgbench) for comparison.
# SQLite lives in a temporary folder; PostgreSQL is a server of its own in another.
set -euo pipefail
cd "$(dirname "$0")/../.."

runs=${RUNS:-3}
secs=${BENCH_SECONDS:-10}
bin=build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/zen-bench-server-XXXXXX")
source server/bench/pg-temp.sh
trap 'pg_stop; rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { sed -En "s/(^|.* )$1=([0-9.]*).*/\2/p"; }
# wrk's latency line "99%  1.23ms" in milliseconds.
wrk_p99() {
  awk '$1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
        print (u == "us" ? v / 1000 : u == "s" ? v * 1000 : v) }'
}

start_server() {  # start_server DB-ARGS...; sets port and server_pid
  "$bin/zenbloc-server" --port 0 --limit-players 0 --limit-games 0 --threads 160 "$@" \
    >"$work/server.out" 2>"$work/server.err" &
  server_pid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on http:\/\/127.0.0.1:\([0-9]*\)$/\1/p' "$work/server.out")
    [[ -n "$port" ]] && return 0
    sleep 0.1
  done
  echo "bench-server: the server did not start" >&2
  cat "$work/server.err" >&2
  exit 1
}

declare -A result
seed=1
for db in sqlite postgresql; do
  if [[ $db == sqlite ]]; then
    start_server --data-dir "$work/sqlite"
    connections=8
  else
    start_server --db "$(pg_newdb load)"
    connections=32
  fi
  for kind in max fixed; do
    rates=() p99s=() sent=()
    for r in $(seq "$runs"); do
      args=(--port "$port" --seconds "$secs" --connections "$connections" --seed-base $((seed += 10000000)))
      [[ $kind == fixed ]] && args+=(--rate 2000)
      line=$("$bin/zenbloc-server-load" "${args[@]}")
      echo "  $db submissions ($kind) run $r: $line"
      rates+=("$(field rate <<<"$line")") p99s+=("$(field p99 <<<"$line")") sent+=("$(field sent_p99 <<<"$line")")
    done
    result[$db.$kind.rate]=$(printf '%s\n' "${rates[@]}" | median)
    result[$db.$kind.p99]=$(printf '%s\n' "${p99s[@]}" | median)
    result[$db.$kind.sent]=$(printf '%s\n' "${sent[@]}" | median)
  done
  rates=() p99s=()
  for r in $(seq "$runs"); do
    out=$(wrk -t 4 -c 32 -d "${secs}s" --latency "http://127.0.0.1:$port/v1/boards/Sunwhirl?limit=100")
    rate=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
    p99=$(wrk_p99 <<<"$out")
    echo "  $db top-100 reads run $r: rate=$rate p99=$p99"
    rates+=("$rate") p99s+=("$p99")
  done
  result[$db.read.rate]=$(printf '%s\n' "${rates[@]}" | median)
  result[$db.read.p99]=$(printf '%s\n' "${p99s[@]}" | median)
  kill -TERM "$server_pid"
  wait "$server_pid"

  if [[ $db == sqlite ]]; then rank_args=(--data-dir "$work/rank"); else rank_args=(--db "$(pg_newdb rank)"); fi
  ranks=() pages=()
  for r in $(seq "$runs"); do
    out=$("$bin/zenbloc-server-rank-bench" "${rank_args[@]}" --players 1000000 --samples 2000 2>/dev/null)
    ranks+=("$(awk '/rank from counts/ {print $NF}' <<<"$out")")
    pages+=("$(awk '/top 10 \+ me/ {print $NF}' <<<"$out")")
    echo "  $db rank run $r: p99 ${ranks[-1]} ms (page with me and around: ${pages[-1]} ms)"
  done
  result[$db.rank.p99]=$(printf '%s\n' "${ranks[@]}" | median)
  result[$db.page.p99]=$(printf '%s\n' "${pages[@]}" | median)
done

# PostgreSQL's limit for one-row inserts on this machine, at the same client count.
"$PG_BIN/psql" -q -d "$(pg_newdb pgbench)" -c "CREATE TABLE one_insert (id bigserial PRIMARY KEY, a bigint, b text)"
printf '\\set a random(1, 1000000000)\nINSERT INTO one_insert (a, b) VALUES (:a, '"'"'x'"'"');\n' >"$work/insert.sql"
tps=()
for r in $(seq "$runs"); do
  t=$("$PG_BIN/pgbench" -n -c 32 -j 8 -T "$secs" -f "$work/insert.sql" "$PG_URL/pgbench" 2>/dev/null |
      awk '/^tps = / {print $3}')
  echo "  pgbench one-insert run $r: tps=$t"
  tps+=("$t")
done
result[pgbench]=$(printf '%s\n' "${tps[@]}" | median)

echo
echo "medians of $runs runs of ${secs} s ($(nproc) cores):"
printf '%-44s %12s %12s\n' "" sqlite postgresql
row() { printf '%-44s %12s %12s\n' "$1" "${result[sqlite.$2]}" "${result[postgresql.$2]}"; }
row "verified submissions/s, as fast as answered" max.rate
row "  p99 ms" max.p99
row "verified submissions/s, offered 2000/s" fixed.rate
row "  p99 ms from when due" fixed.p99
row "  p99 ms from when sent" fixed.sent
row "top-100 reads/s" read.rate
row "  p99 ms" read.p99
row "rank on 10^6 players, p99 ms" rank.p99
row "top 10 + me + around on 10^6, p99 ms" page.p99
echo "pgbench one-row inserts/s: ${result[pgbench]}"
awk -v a="${result[postgresql.max.rate]}" -v b="${result[pgbench]}" \
  'BEGIN { printf "PostgreSQL submissions / pgbench inserts: %.2f\n", a / b }'
