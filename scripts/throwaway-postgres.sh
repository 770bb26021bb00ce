#!/usr/bin/env bash
# Sourced by test.sh: starts a throwaway PostgreSQL cluster in a temporary
# folder, listening on a unix socket there only, and exports its address in
# TNS_TEST_POSTGRES for the archive's round-trip test. The cluster is stopped
# and the folder removed on every way out of the sourcing script.
# Without Debian's postgresql nothing happens and that test is skipped.

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -n "$pg_bin" ] && [ -x "$pg_bin/initdb" ] && [ -x "$pg_bin/pg_ctl" ]; then
  pg_dir=$(mktemp -d /tmp/tns-pg.XXXXXX)
  pg_as=()
  # The server refuses to run as root.
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$pg_dir"
    pg_as=(runuser -u postgres --)
  fi
  pg_stop() {
    "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$pg_dir"
  }
  trap pg_stop EXIT
  pg_port=54329
  if "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U tns >"$pg_dir/initdb.log" 2>&1 \
    && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
         -o "-k $pg_dir -c listen_addresses= -p $pg_port" start >/dev/null \
    && "${pg_as[@]}" "$pg_bin/createdb" -h "$pg_dir" -p "$pg_port" -U tns tns_test; then
    export TNS_TEST_POSTGRES="postgresql:///tns_test?host=$pg_dir&port=$pg_port&user=tns"
    # A role that must give its password, for the test of a refused login.
    if "${pg_as[@]}" "$pg_bin/psql" -q -h "$pg_dir" -p "$pg_port" -U tns tns_test \
         -c "CREATE ROLE tns_locked LOGIN PASSWORD 'tns-right'" >/dev/null \
       && sed -i '1i local all tns_locked scram-sha-256' "$pg_dir/data/pg_hba.conf" \
       && "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" reload >/dev/null; then
      export TNS_TEST_POSTGRES_LOCKED_USER=tns_locked
    fi
    echo "Throwaway PostgreSQL: $TNS_TEST_POSTGRES"
  else
    echo "Throwaway PostgreSQL did not start; its round trip is skipped." >&2
    cat "$pg_dir"/*.log >&2 || true
  fi
fi
