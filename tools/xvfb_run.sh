#!/usr/bin/env bash
# Runs a command under a virtual X server of its own, as `xvfb-run -a` does, but the server picks a free
# display number itself (-displayfd), so checks started side by side never race for one number.
#
#   tools/xvfb_run.sh [-s "SERVER ARGS"] COMMAND [ARGS...]
#
# Only holders of a fresh cookie may connect. Exit status: the command's; 77 (a skipped test) when Xvfb or
# xauth is missing; 1 when the server does not start.
set -u
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_args=$2
  shift 2
fi
command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: skipped"; exit 77; }
command -v xauth >/dev/null 2>&1 || { echo "no xauth: skipped"; exit 77; }

dir=$(mktemp -d)
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads its cookies at start-up whatever display they name; the client entry follows once the
# number is known.
touch "$dir/server" "$dir/client"
xauth -q -f "$dir/server" add :0 . "$cookie"
# shellcheck disable=SC2086  # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp -auth "$dir/server" $server_args 3>"$dir/display" 2>"$dir/xvfb.log" &
server=$!
stop_server() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap stop_server EXIT

number=
for _ in $(seq 300); do
  number=$(head -1 "$dir/display" 2>/dev/null)
  [ -n "$number" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "Xvfb did not start:"
  cat "$dir/xvfb.log"
  exit 1
fi
export XAUTHORITY=$dir/client DISPLAY=:$number
xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie"
"$@"
exit $?
