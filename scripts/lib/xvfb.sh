# Starts a private Xvfb for tests that open windows, unless DISPLAY already works.
# Sourced by the test scripts; the server stops when the calling shell exits.
ensure_display() {
  if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local n
  for n in $(seq 90 120); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/tmp/velmora-xvfb-$n.log 2>&1 &
    local pid=$!
    for _ in $(seq 50); do
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        export DISPLAY=":$n"
        trap "kill $pid 2>/dev/null || true" EXIT
        echo "Started Xvfb on $DISPLAY"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
  done
  echo "error: could not start Xvfb" >&2
  return 1
}
