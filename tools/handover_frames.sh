#!/usr/bin/env bash
# Watches hand-overs in real terminal emulators: under Xvfb, each of xterm, rxvt-unicode and st
# runs QX2 from an install, the key C is typed (QX2 hands over to QXCON), and from the key until
# QXCON's screen stands the screen is grabbed as fast as three grabbers take turns (a frame every
# 15 to 20 ms). A frame that shows neither screen's blue is a blank frame between the two; they
# are counted, and every frame is kept as a PNG. Not a test: it needs xvfb xterm
# rxvt-unicode stterm xdotool imagemagick, which the build and CI do not.
# Usage: tools/handover_frames.sh BIN_DIR OUT_DIR [RUNS]   (BIN_DIR holds QX2 and QXCON)
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$2
runs=${3:-5}
mkdir -p "$out"
display=:$((50 + RANDOM % 40))
Xvfb "$display" -screen 0 800x500x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
work=$(mktemp -d)
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# The terminals, each with the TERM it sets itself.
declare -A start=(
  [xterm]="xterm -geometry 80x25+0+0 -fa Monospace -fs 9 -e"
  [urxvt]="urxvt -geometry 80x25+0+0 -e"
  [st]="st -g 80x25+0+0 -e"
)

# The mean colour of a frame as "r g b" in 0..255, over a part that every terminal window covers
# and that is blue on both screens.
mean() { convert "$1" -crop 200x100+100+150 +repage -scale 1x1! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }

for terminal in xterm urxvt st; do
  blank=0
  frames=0
  for run in $(seq 1 "$runs"); do
    cd "$work"
    ${start[$terminal]} "$bin/QX2" >/dev/null 2>&1 &
    shown=$!
    cd - >/dev/null
    sleep 1.5  # the menu is up
    dir="$out/$terminal-$run"
    mkdir -p "$dir"
    xdotool mousemove 200 200 type C
    # The loading label stands about 0.3 s; the hand-over follows. Grab for about a second.
    grabbers=()
    for grabber in 0 1 2; do
      (
        sleep "0.0$((grabber * 17))"
        for i in $(seq 1 20); do
          import -window root -silent "$dir/$(date +%s%N)-$grabber.png"
        done
      ) &
      grabbers+=($!)
    done
    wait "${grabbers[@]}"
    kill "$shown" 2>/dev/null || true  # the terminal; QXCON goes with it
    wait "$shown" 2>/dev/null || true
    for frame in "$dir"/*.png; do
      read -r r g b < <(mean "$frame"; echo) || true
      frames=$((frames + 1))
      # Both screens are blue there; a cleared one shows the terminal's own background (black,
      # or white as rxvt-unicode's is by default).
      if ((b - (r > g ? r : g) < 100)); then
        blank=$((blank + 1))
        echo "  blank frame: $frame (mean $r $g $b)"
      fi
    done
    sleep 0.5
  done
  echo "$terminal: $blank blank frames of $frames grabbed over $runs hand-overs"
done
