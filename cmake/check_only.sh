#!/bin/sh
# The compiler launcher of the file check: what a file includes shows in parsing and checking it, so its
# compile stops there (-fsyntax-only), without generating code, which would take about a third of the time
# and yield objects nothing links. An empty object file then stands for it, so the build sees the step done.
# A precompiled header is built as it is: the checked files are parsed over it.
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
case "$out" in
  *.o) ;;
  *) exec "$@" ;;
esac
"$@" -fsyntax-only || exit
: >"$out"
