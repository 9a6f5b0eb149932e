#!/usr/bin/env bash
# Records three standard Tight sessions from x11vnc serving a private Xvfb screen (1280 x 800), for the decoder
# comparison bench: scrolling text in an xterm, windows moved around, and photos shown one after another with xwud.
# Needs xvfb, openbox, x11vnc, xterm, x11-apps, xdotool and ImageMagick's convert (for the photos).
# Writes NAME.1280x800.rfb beside this script.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
x11vnc -display "$DISPLAY" -rfbport "$port" -localhost -nopw -shared -forever -quiet -nowireframe >"$work/x11vnc.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

xsetroot -solid '#3a6ea5'

record() {  # NAME SECONDS
  python3 "$here/record.py" --port "$port" --seconds "$2" "$here/$1.1280x800.rfb"
}

# Scrolling text: an xterm printing lines as fast as a build log.
xterm -geometry 120x50+20+20 -e sh -c 'i=0; while [ $i -lt 200000 ]; do i=$((i+1)); echo "$i compiling module_$i.cpp -O2 -Wall -Wextra -o build/obj/module_$i.o"; [ $((i % 8)) -eq 0 ] && sleep 0.01; done; sleep 30' &
scroller=$!
sleep 0.5
record xterm-scroll 3
kill $scroller 2>/dev/null || true
wait $scroller 2>/dev/null || true

# Moving windows: two terminals and a clock dragged across the screen.
xterm -geometry 80x24+50+50 -e sh -c 'ls -l /usr/bin | head -200; sleep 60' &
w1=$!
xterm -geometry 80x24+500+300 -e sh -c 'seq 1 5000 | paste - - - - - - | head -400; sleep 60' &
w2=$!
xclock -geometry 200x200+900+50 -update 1 &
w3=$!
sleep 1
(
  for step in $(seq 0 120); do
    for id in $(xdotool search --onlyvisible --class xterm 2>/dev/null); do
      xdotool windowmove "$id" $((50 + (step * 7 + id % 97) % 700)) $((50 + (step * 5) % 400)) 2>/dev/null || true
    done
    sleep 0.03
  done
) &
mover=$!
record window-move 3.5
kill $mover $w1 $w2 $w3 2>/dev/null || true
wait $mover $w1 $w2 $w3 2>/dev/null || true

# Photos: five photographs shown full screen one after another.
for i in 1 2 3 4 5; do
  convert -size 1280x800 -seed "$i" plasma:fractal -blur 0x1 "$work/photo$i.xwd"
done
(
  for i in 1 2 3 4 5; do
    xwud -in "$work/photo$i.xwd" -geometry +0+0 &
    viewer=$!
    sleep 0.6
    [ $i -lt 5 ] && kill $viewer 2>/dev/null
  done
  sleep 5
  kill $viewer 2>/dev/null || true
) &
slides=$!
sleep 0.2
record photos 3.5
kill $slides 2>/dev/null || true
wait $slides 2>/dev/null || true
ls -la "$here"/*.rfb
