#!/bin/bash
# Runs a program on a desktop of its own, as a person using a screen reader meets it: an X server (Xvfb) with
# a window manager (openbox), a private session bus on which the accessibility bus and its registry
# (at-spi2-core) start on demand, and the program on the xcb platform with accessibility always on.
#
#   desktop_session.sh PROGRAM [ARGS...]
#
# A missing tool fails the run where CI=true or KX_REQUIRE_TOOLS=1 and skips it (exit 77) elsewhere. Ends
# only the processes it started; exits with the program's status.
set -u

if [ "${KX_DESKTOP_SESSION_INNER:-}" != 1 ]; then
  missing=()
  for tool in Xvfb openbox dbus-run-session xprop /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd \
              /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null || missing+=("gir1.2-atspi-2.0")
  if [ "${#missing[@]}" -gt 0 ]; then
    if [ "${CI:-}" = true ] || [ "${KX_REQUIRE_TOOLS:-}" = 1 ]; then
      echo "required program missing: ${missing[*]} (scripts/setup installs it)" >&2
      exit 1
    fi
    echo "program missing: ${missing[*]}: skipped" >&2
    exit 77
  fi
  # A runtime folder of its own: the accessibility bus puts its socket there, and sessions side by side (CTest
  # runs several) would otherwise share one socket path.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/kx-runtime-XXXXXX")
  chmod 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime KX_DESKTOP_SESSION_INNER=1 dbus-run-session -- "$0" "$@"
  status=$?
  rm -rf "$runtime"
  exit "$status"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kx-desktop-XXXXXX")
xvfb=""
wm=""
child=""
finish() {
  [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

# Xvfb picks a free display and writes its number once it takes connections.
Xvfb -displayfd 5 -screen 0 1920x1200x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is in place once it names itself on the root window.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# In the background, so that a stop (CTest's timeout) ends the program, the window manager and the server.
"$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
