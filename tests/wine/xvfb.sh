# Sourced (bash): a virtual screen of the test's own.
#
# xvfb_start DIR starts Xvfb on a display number that no other test on the
# machine holds, exports DISPLAY and sets XVFB_PID; false, with Xvfb's own
# words on standard error, when it does not come up within 30 s. DIR keeps
# its files.
#
# Xvfb's own choice (-displayfd) is no good here: the tests run in network
# namespaces of their own, where it sees only the X servers of that
# namespace (an X server listens on an abstract socket, and those are per
# namespace), so every test's server takes :0. The names a server keeps in
# /tmp are shared by all the same: servers that start together overwrite
# each other's compiled keyboard map (/tmp/server-0.xkm) and one of them
# ends ("Failed to compile keymap"), and a client whose abstract connection
# fails goes on to the socket file /tmp/.X11-unix/X0 of another test's
# server. Here the number is taken by a lock on /tmp/velmor-x11/N.lock,
# which the test's shell and every program it starts hold until the last
# of them ends.
XVFB_PID=
xvfb_start() {
  local dir=$1 number fd
  mkdir -p /tmp/velmor-x11
  for number in $(seq 100 999); do
    exec {fd}>"/tmp/velmor-x11/$number.lock"
    flock -n "$fd" && break
    exec {fd}>&-
    fd=
  done
  [ -n "$fd" ] || { echo "no free display number in /tmp/velmor-x11" >&2; return 1; }
  # -displayfd with a number: the number is written once the server takes
  # connections.
  Xvfb ":$number" -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$dir/display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  local i
  for i in $(seq 300); do
    if [ -s "$dir/display" ]; then
      export DISPLAY=":$number"
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb did not start on :$number:" >&2
  cat "$dir/xvfb.log" >&2
  return 1
}
