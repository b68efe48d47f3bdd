# Sourced by the service's benchmark: starts a PostgreSQL 15 of its own in a temporary
# folder (as the postgres user when run as root) and sets PG_URL; stops it at exit.
PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zen-pg-bench-XXXXXX")
as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  chown postgres: "$PG_DIR"
  as_owner=(runuser -u postgres --)
fi
PG_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"${as_owner[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -A trust -U zen -E UTF8 --no-sync >/dev/null
"${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w \
  -o "-p $PG_PORT -k $PG_DIR -c listen_addresses=127.0.0.1 -c max_connections=300 -c shared_buffers=512MB" start >/dev/null
pg_stop() {
  "${as_owner[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$PG_DIR"
}
trap pg_stop EXIT
PG_URL="postgresql://zen@127.0.0.1:$PG_PORT"
# A fresh database on it: pg_newdb NAME prints its connection string.
pg_newdb() {
  "$PG_BIN/psql" -q -d "$PG_URL/postgres" -c "CREATE DATABASE $1" >/dev/null
  echo "$PG_URL/$1"
}
