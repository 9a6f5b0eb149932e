#!/usr/bin/env bash
# Records the standard sessions of the decoder comparison bench, all at 1280 x 800:
#   16: x11vnc, 16-bit Tight with JPEG: scrolling text in an xterm, windows moved around, photos shown with xwud
#       (NAME.1280x800.rfb);
#   32: x11vnc and TigerVNC's Xvnc, 32-bit, Tight (lossless), ZRLE and Hextile: scrolling text and windows moved
#       around, each scene played once per encoding (x11vnc serves a second viewer of another encoding only a
#       trickle) (SERVER-ENCODING-SCENE.1280x800x32.rfb).
# Usage: make-recordings.sh [16|32|all] (default all). Needs xvfb, openbox, x11vnc, tigervnc-standalone-server,
# xterm, x11-apps, xdotool and ImageMagick's convert (for the photos). Writes the files beside this script.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
which="${1:-all}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_for_port() {  # PORT
  for _ in $(seq 200); do (exec 4<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.05; done
  echo "nothing listens on port $1" >&2
  return 1
}

# A window mapped before openbox has taken the screen over is sometimes never managed (nor drawn).
start_openbox() {  # LOG
  openbox >"$1" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return; sleep 0.05; done
  echo "openbox did not start on $DISPLAY" >&2
  return 1
}

wait_for_display() {  # FILE: the display number the X server writes there
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$1")"
}

# Xvfb with openbox and x11vnc serving it; sets DISPLAY and port.
start_x11vnc() {
  exec 3>"$work/display-x11vnc"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for_display "$work/display-x11vnc"
  port=$(free_port)
  x11vnc -display "$DISPLAY" -rfbport "$port" -localhost -nopw -shared -forever -quiet -nowireframe \
    >"$work/x11vnc.log" 2>&1 &
  pids+=($!)
  wait_for_port "$port"
  start_openbox "$work/openbox-x11vnc.log"
  xsetroot -solid '#3a6ea5'
}

# TigerVNC's Xvnc (an X server and VNC server in one) with openbox; sets DISPLAY and port.
start_xvnc() {
  port=$(free_port)
  exec 3>"$work/display-xvnc"
  Xvnc -displayfd 3 -geometry 1280x800 -depth 24 -rfbport "$port" -localhost -SecurityTypes None \
    -AlwaysShared -nolisten tcp >"$work/xvnc.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  wait_for_display "$work/display-xvnc"
  wait_for_port "$port"
  start_openbox "$work/openbox-xvnc.log"
  xsetroot -solid '#3a6ea5'
}

record16() {  # NAME SECONDS
  python3 "$here/record.py" --port "$port" --seconds "$2" "$here/$1.1280x800.rfb"
}

record32() {  # SERVER ENCODING SCENE SECONDS
  python3 "$here/record.py" --port "$port" --seconds "$4" --bits 32 --encoding "$2" --jpeg-quality -1 \
    "$here/$1-$2-$3.1280x800x32.rfb"
}

# Scrolling text: an xterm printing lines as fast as a build log, recorded by `$@` (a record command and its
# name and seconds, the scene's name put in place of SCENE).
scene_scroll() {
  xterm -geometry 120x50+20+20 -e sh -c 'i=0; while [ $i -lt 200000 ]; do i=$((i+1)); echo "$i compiling module_$i.cpp -O2 -Wall -Wextra -o build/obj/module_$i.o"; [ $((i % 8)) -eq 0 ] && sleep 0.01; done; sleep 30' &
  local scroller=$!
  sleep 0.5
  "${@/SCENE/scroll}"
  kill $scroller 2>/dev/null || true
  wait $scroller 2>/dev/null || true
}

# Moving windows: two terminals and a clock, the terminals dragged across the screen.
scene_move() {
  xterm -geometry 80x24+50+50 -e sh -c 'ls -l /usr/bin | head -200; sleep 60' &
  local w1=$!
  xterm -geometry 80x24+500+300 -e sh -c 'seq 1 5000 | paste - - - - - - | head -400; sleep 60' &
  local w2=$!
  xclock -geometry 200x200+900+50 -update 1 &
  local w3=$!
  sleep 1
  (
    for step in $(seq 0 120); do
      for id in $(xdotool search --onlyvisible --class xterm 2>/dev/null); do
        xdotool windowmove "$id" $((50 + (step * 7 + id % 97) % 700)) $((50 + (step * 5) % 400)) 2>/dev/null || true
      done
      sleep 0.03
    done
  ) &
  local mover=$!
  "${@/SCENE/move}"
  kill $mover $w1 $w2 $w3 2>/dev/null || true
  wait $mover $w1 $w2 $w3 2>/dev/null || true
}

# Photos: five photographs shown full screen one after another.
scene_photos() {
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
  local slides=$!
  sleep 0.2
  "$@"
  kill $slides 2>/dev/null || true
  wait $slides 2>/dev/null || true
}

if [ "$which" = 16 ] || [ "$which" = all ]; then
  start_x11vnc
  scene_scroll record16 xterm-scroll 3
  scene_move record16 window-move 3.5
  scene_photos record16 photos 3.5
fi
if [ "$which" = 32 ] || [ "$which" = all ]; then
  for server in x11vnc xvnc; do
    "start_$server"
    for encoding in tight zrle hextile; do
      scene_scroll record32 "$server" "$encoding" SCENE 1.5
      scene_move record32 "$server" "$encoding" SCENE 2
    done
  done
fi
ls -la "$here"/*.rfb
