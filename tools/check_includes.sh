#!/usr/bin/env bash
# Checks the quoted includes of the programs, the shared services and quill. Every include of a
# shared header is written with its folder ("files/open_file.h", "model/screen.h"), a chief
# service's by its bare name ("console.h"), never through "..", and runs with the layers' arrows:
#   dialogue -> console -> terminal interface -> model          tty -> terminal interface, model
#   dialogue -> datafiles -> filestore -> files -> model        everything -> base -> model
#   dialogue -> printer (the interface); lp printer -> printer, files
#   launch (the program body) -> any service; a program's main.cpp -> launch
#   quill's commands -> view -> core -> files, model; commands -> lp printer, tty, launch
# The build holds the arrows (each target sees only the layers it links, and
# tests/include_check shows it for each kind of hole); this check adds what no compiler flag
# holds: the bare names and "..", and what the compiler finds beside a file without asking its
# include roots.
# Usage: check_includes.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

# The layer a file of the tree belongs to.
layer_of_file() {
  case $1 in
    shared/model/*) echo model ;;
    shared/base/*) echo base ;;
    shared/terminal/terminal.h) echo terminal ;;
    shared/terminal/*) echo tty ;;
    shared/files/*) echo files ;;
    shared/printer/*) echo lp ;;
    shared/launch/*) echo launch ;;
    shared/services/console.*) echo console ;;
    shared/services/filestore.*) echo filestore ;;
    shared/services/datafiles.*) echo datafiles ;;
    shared/services/next.h) echo next ;;
    shared/services/printer.h) echo printer ;;
    menu/main.cpp | construct/main.cpp | answer/main.cpp | find/main.cpp) echo main ;;
    menu/* | construct/* | answer/* | find/*) echo dialogue ;;
    quill/core/*) echo core ;;
    quill/view/*) echo view ;;
    quill/*) echo commands ;;
    *) echo other ;;
  esac
}

# The layers each layer may include (its own always).
allowed() {
  case $1 in
    model) echo "" ;;
    base) echo "model" ;;
    terminal) echo "model base" ;;
    tty) echo "terminal model base" ;;
    files) echo "model base" ;;
    lp) echo "printer files model base" ;;
    console) echo "terminal model base next" ;;
    filestore) echo "files base" ;;
    datafiles) echo "filestore files model base" ;;
    next) echo "base" ;;
    printer) echo "" ;;
    dialogue) echo "console datafiles filestore printer next model base" ;;
    main) echo "dialogue launch" ;;
    launch) echo "console filestore datafiles printer lp next terminal tty files model base" ;;
    core) echo "files model base" ;;
    view) echo "core files printer terminal model base" ;;
    commands) echo "view core files printer lp terminal tty launch model base" ;;
    *) echo "" ;;
  esac
}

mapfile -t sources < <(find shared menu construct answer find quill \
  \( -name '*.h' -o -name '*.cpp' \) -type f 2> /dev/null | sort)

# The bare names of the shared headers other than the chief ones, to catch one written without
# its folder.
declare -A shared_name=()
for f in "${sources[@]}"; do
  [[ $f == shared/*.h && $f != shared/services/* ]] && shared_name[${f##*/}]=1
done

bad=0
complain() {
  echo "$1"
  bad=1
}
for f in "${sources[@]}"; do
  from=$(layer_of_file "$f")
  while IFS= read -r line; do
    name=${line#*\"}
    name=${name%%\"*}
    if [[ $name == *..* ]]; then
      complain "$f: includes \"$name\" through \"..\"; write it from shared/ with its folder"
      continue
    fi
    if [[ $name != */* && -f shared/services/$name ]]; then
      to=$(layer_of_file "shared/services/$name")
    elif [[ $name == */* && -f shared/$name ]]; then
      to=$(layer_of_file "shared/$name")
    elif [[ $name == */* && -f quill/$name ]]; then
      to=$(layer_of_file "quill/$name")
    elif [[ $name != */* && -n ${shared_name[$name]:-} ]]; then
      complain "$f: includes \"$name\" by its bare name; write it with its folder"
      continue
    else
      continue # not a shared header (a header of the program's own, a system header)
    fi
    [[ $to == "$from" ]] && continue
    if [[ " $(allowed "$from") " != *" $to "* ]]; then
      complain "$f: includes \"$name\" ($to), against the arrows from $from"
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" || true)
done

if ((bad)); then
  echo "include check: includes written without their folder or against the layers' arrows"
  exit 1
fi
echo "include check: ${#sources[@]} files, every include with its folder and with the arrows"
