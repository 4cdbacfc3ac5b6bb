#!/usr/bin/env bash
# Checks the folders of the quoted includes of the programs and the shared services. Every include
# of a shared header is written from shared/ with its folder ("files/open_file.h", "console.h"),
# never by its bare name or through "..", and runs with the layers' arrows:
#   dialogue -> console -> terminal interface -> model          tty -> terminal interface, model
#   dialogue -> datafiles -> filestore -> files                 everything -> base (-> model)
#   dialogue -> printer (a service of its own, in files/) -> files
#   launch (the program body) -> any service; a program's main.cpp -> launch
#   quill -> datafiles, filestore, files, model
#   quill's table view -> quill, datafiles, filestore, files, printer, terminal, tty, model
# The build holds the arrows too (each target sees only the layers it links); this check also
# covers what the compiler finds beside a file without asking its include roots.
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
    shared/files/printer.*) echo printer ;;
    shared/files/*) echo files ;;
    shared/launch/*) echo launch ;;
    shared/console.*) echo console ;;
    shared/filestore.*) echo filestore ;;
    shared/datafiles.*) echo datafiles ;;
    shared/next.h) echo next ;;
    menu/main.cpp | construct/main.cpp | answer/main.cpp | find/main.cpp) echo main ;;
    menu/* | construct/* | answer/* | find/*) echo dialogue ;;
    quill/view/* | quill/commands/view.cpp) echo view ;;
    quill/*) echo quill ;;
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
    printer) echo "files model base" ;;
    console) echo "terminal model base next" ;;
    filestore) echo "files base" ;;
    datafiles) echo "filestore model base" ;;
    next) echo "base" ;;
    dialogue) echo "console datafiles filestore printer next model base" ;;
    main) echo "dialogue launch" ;;
    launch) echo "console filestore datafiles printer next terminal tty files model base" ;;
    quill) echo "datafiles filestore files model base" ;;
    view) echo "quill datafiles filestore files printer terminal tty model base" ;;
    *) echo "" ;;
  esac
}

mapfile -t sources < <(find shared menu construct answer find quill \
  \( -name '*.h' -o -name '*.cpp' \) -type f 2> /dev/null | sort)

# The bare names of the shared headers, to catch one written without its folder.
declare -A shared_name=()
for f in "${sources[@]}"; do
  [[ $f == shared/*.h ]] && shared_name[${f##*/}]=1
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
    if [[ -f shared/$name ]]; then
      to=$(layer_of_file "shared/$name")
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
