#!/usr/bin/env bash
# Sourced by test.sh: starts a private MariaDB server for the tests on
# 127.0.0.1 and a free port, stopped on exit. Its data lie in memory
# (/dev/shm) where there is room: the tests create and drop a company
# database each, and the server syncing every new table to disk makes them
# wait more than everything else they do. Elsewhere (or with
# PELLAVO_MARIADB_DIR) under build/mariadb.
mariadb_tmpfs=""
if [ -z "${PELLAVO_MARIADB_DIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] \
   && [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR==2 {print $4}')" -gt 1048576 ] 2>/dev/null; then
  mariadb_tmpfs=$(mktemp -d /dev/shm/pellavo-mariadb.XXXXXX)
fi
mariadb_dir="${PELLAVO_MARIADB_DIR:-${mariadb_tmpfs:-$PWD/build/mariadb}}"
rm -rf "$mariadb_dir"
mkdir -p "$mariadb_dir/data" "$mariadb_dir/tmp"

port=""
for _ in $(seq 1 50); do
  candidate=$(( 20000 + RANDOM % 20000 ))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "No free port for MariaDB" >&2; exit 1; }

cat > "$mariadb_dir/my.cnf" <<CNF
[mariadbd]
datadir=$mariadb_dir/data
# Its own temporary files: several servers may run side by side.
tmpdir=$mariadb_dir/tmp
socket=$mariadb_dir/mariadb.sock
pid-file=$mariadb_dir/mariadb.pid
port=$port
bind-address=127.0.0.1
lower_case_table_names=1
user=$(id -un)
skip-log-bin
innodb_buffer_pool_size=128M
innodb_log_file_size=48M
innodb_flush_log_at_trx_commit=0
innodb_doublewrite=0
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
max_connections=500
# Values of up to 128 MB reach the client (the default packet, 16 MB, gives
# Null for a longer one): the tests read texts of 60 MB.
max_allowed_packet=128M
log-error=$mariadb_dir/error.log
CNF

mariadb-install-db --defaults-file="$mariadb_dir/my.cnf" --auth-root-authentication-method=normal \
  --skip-test-db > "$mariadb_dir/install.log" 2>&1 \
  || { cat "$mariadb_dir/install.log" >&2; exit 1; }
mariadbd --defaults-file="$mariadb_dir/my.cnf" > /dev/null 2>&1 &
mariadb_pid=$!
stop_mariadb() {
  kill "$mariadb_pid" 2>/dev/null || true
  wait "$mariadb_pid" 2>/dev/null || true
  [ -z "$mariadb_tmpfs" ] || rm -rf "$mariadb_tmpfs"
}
trap stop_mariadb EXIT

for _ in $(seq 1 100); do
  mariadb-admin --socket="$mariadb_dir/mariadb.sock" -uroot ping > /dev/null 2>&1 && break
  sleep 0.2
done
mariadb --socket="$mariadb_dir/mariadb.sock" -uroot <<SQL || { cat "$mariadb_dir/error.log" >&2; exit 1; }
CREATE USER 'pellavo'@'127.0.0.1' IDENTIFIED BY 'pellavo-prueba';
GRANT ALL PRIVILEGES ON *.* TO 'pellavo'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL

export PELLAVO_TEST_MYSQL_HOST=127.0.0.1
export PELLAVO_TEST_MYSQL_PORT=$port
export PELLAVO_TEST_MYSQL_USER=pellavo
export PELLAVO_TEST_MYSQL_PASSWORD=pellavo-prueba
echo "MariaDB de prueba en 127.0.0.1:$port"
