#!/bin/sh
# Makes the README's pictures from a real run: QX2 from the build folder $1 (default build) in a
# private tmux server, on a copy of the sample database; each screen is captured with its colours
# (capture-pane -e) and rendered to PNG by render_capture.py (needs python3 with Pillow).
set -eu
build=$(cd "${1:-build}" && pwd)
docs=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quill-pictures-XXXXXX)
socket="quill-pictures-$$"
tmux="tmux -L $socket -f /dev/null"
trap '$tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

cp "$docs/../examples/PETS.FLD" "$docs/../examples/PETS.ANS" "$work/"
# The programs find each other in one folder, as installed.
mkdir "$work/bin"
for p in menu/QX2 construct/QXCON answer/QXSTART find/QXFIND; do cp "$build/$p" "$work/bin/"; done

# Waits until the pane shows the text.
wait_for() {
  i=0
  until $tmux capture-pane -p -t pics | grep -qF -- "$1"; do
    i=$((i + 1))
    if [ $i -gt 100 ]; then echo "timed out waiting for: $1" >&2; exit 1; fi
    sleep 0.1
  done
}
shot() {
  $tmux capture-pane -p -e -N -t pics > "$work/$1.txt"
  python3 "$docs/render_capture.py" png "$work/$1.txt" "$docs/images/$1.png"
  echo "docs/images/$1.png"
}

mkdir -p "$docs/images"
$tmux new-session -d -s pics -x 80 -y 25 \
  "cd '$work' && env TERM=tmux-256color LANG=C.UTF-8 '$work/bin/QX2'"
wait_for "ESC will Quit"
shot options

$tmux send-keys -t pics F
wait_for "NAME OF FIELD FILE"
$tmux send-keys -t pics PETS.FLD Enter
wait_for "NAME OF ANSWER FILE"
$tmux send-keys -t pics PETS.ANS Enter
wait_for "PRESS ANY KEY"
$tmux send-keys -t pics x
wait_for "CHOICE"
shot lookup-menu

$tmux send-keys -t pics B Enter
wait_for "LISTED UNDER ANSWER:"
$tmux send-keys -t pics CAT Enter
wait_for "{P}rinter or {S}creen"
$tmux send-keys -t pics S Enter
wait_for "PRESS ANY KEY TO CONTINUE"
shot match-report
