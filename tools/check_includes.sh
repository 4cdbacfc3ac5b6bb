#!/usr/bin/env bash
# Reads the quoted includes of the programs and the shared services and fails on one that runs
# against the layers' arrows:
#   dialogue -> console -> terminal interface -> model          tty -> terminal interface, model
#   dialogue -> datafiles -> filestore -> files                 everything -> fault (-> model)
#   launch (the program body) -> any service; a program's main.cpp -> launch
#   quill -> datafiles, filestore, files, model
# Usage: check_includes.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# The layer a file of the tree belongs to.
layer_of() {
  case $1 in
    shared/model/*) echo model ;;
    shared/fault/*) echo fault ;;
    shared/terminal/terminal.h) echo terminal ;;
    shared/terminal/*) echo tty ;;
    shared/files/*) echo files ;;
    shared/launch/*) echo launch ;;
    shared/console.*) echo console ;;
    shared/filestore.*) echo filestore ;;
    shared/datafiles.*) echo datafiles ;;
    shared/next.h) echo next ;;
    menu/main.cpp | construct/main.cpp | answer/main.cpp | find/main.cpp) echo main ;;
    menu/* | construct/* | answer/* | find/*) echo dialogue ;;
    quill/*) echo quill ;;
    *) echo other ;;
  esac
}

# The layers each layer may include (its own always).
allowed() {
  case $1 in
    model) echo "" ;;
    fault) echo "model" ;;
    terminal) echo "model fault" ;;
    tty) echo "terminal model fault" ;;
    files) echo "model fault" ;;
    console) echo "terminal model fault" ;;
    filestore) echo "files fault" ;;
    datafiles) echo "filestore fault" ;;
    next) echo "fault" ;;
    dialogue) echo "console datafiles filestore next model fault" ;;
    main) echo "dialogue launch" ;;
    launch) echo "console filestore datafiles next terminal tty files model fault" ;;
    quill) echo "datafiles filestore files model fault" ;;
    *) echo "" ;;
  esac
}

mapfile -t sources < <(find shared menu construct answer find quill \
  \( -name '*.h' -o -name '*.cpp' \) -type f 2>/dev/null | sort)

# Where each header lives, by its name (includes carry no folder).
declare -A header_path=()
for f in "${sources[@]}"; do
  [[ $f == *.h ]] || continue
  name=${f##*/}
  if [[ -n ${header_path[$name]:-} ]]; then header_path[$name]+=" $f"; else header_path[$name]=$f; fi
done

bad=0
for f in "${sources[@]}"; do
  from=$(layer_of "$f")
  dir=${f%/*}
  while IFS= read -r line; do
    name=${line#*\"}
    name=${name%%\"*}
    # A header beside the file wins; otherwise the one of that name in the tree.
    if [[ -f $dir/$name ]]; then target=$dir/$name; else target=${header_path[$name]:-}; fi
    [[ -n $target ]] || continue  # not one of ours
    if [[ $target == *" "* ]]; then
      echo "$f: includes \"$name\", which names several headers: $target"
      bad=1
      continue
    fi
    to=$(layer_of "$target")
    [[ $to == "$from" ]] && continue
    if [[ " $(allowed "$from") " != *" $to "* ]]; then
      echo "$f: includes \"$name\" ($to), against the arrows from $from"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" || true)
done

if ((bad)); then
  echo "include check: includes that run against the layers' arrows (see tools/check_includes.sh)"
  exit 1
fi
echo "include check: ${#sources[@]} files, every include runs with the arrows"
