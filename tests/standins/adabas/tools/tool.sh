#!/bin/sh
# The stand-in Adabas D tools: installed as kstart, x_clear and xutil, it acts by the name it
# is run under. The kernel's state lives in the folder KYR_STANDIN_KERNEL: DB.state holds
# "WARM" or "COLD" while the database DB runs, DB.users the users that kstart -f lists, and
# DB.control "user,password" of the control user that kstart -r requires (any without it).
#
# Every run appends to the file "record" its name and arguments, one line, and the lines of a
# command file it is given, each after "  | ". An argument that is empty or holds a blank is
# recorded between single quotes, so that the record shows where each one ends. The tests steer
# it: a line "kstart -k" (the name and, for kstart, its option) in the file "fail" makes that
# call exit with 3 before it acts, in "kill" makes it die by SIGKILL, and DB.nostart keeps
# kstart -k from starting DB.
#
# Like the real tools, it refuses with exit code 2, recording "  refused", a call with another
# number of arguments than its command takes, an unknown command, and a value that begins with
# '-', which the real tools would read as an option.
set -u
kernel=${KYR_STANDIN_KERNEL:?the stand-in tools need KYR_STANDIN_KERNEL}
tool=$(basename "$0")

line=$tool
for argument in "$@"; do
  case "$argument" in
    '' | *' '*) line="$line '$argument'" ;;
    *) line="$line $argument" ;;
  esac
done
printf '%s\n' "$line" >> "$kernel/record"

refuse() {
  printf '  refused\n' >> "$kernel/record"
  exit 2
}

# The values that a call takes after its command word, and where the real tool reads flags.
case "$tool" in
  kstart)
    case "${1:-}" in
      -k | -t) values=1 ;;
      -d | -f) values=2 ;;
      -r | -x) values=3 ;;
      -n) values=4 ;;
      *) refuse ;;
    esac
    [ $# -eq $((values + 1)) ] || refuse
    command=yes
    for value in "$@"; do
      if [ $command = yes ]; then command=no; continue; fi
      case "$value" in -*) refuse ;; esac
    done ;;
  x_clear)
    [ $# -eq 1 ] || refuse
    case "$1" in -*) refuse ;; esac ;;
  xutil)
    [ $# -eq 6 ] && [ "$1" = -u ] && [ "$3" = -d ] && [ "$5" = -b ] || refuse
    for value in "$2" "$4" "$6"; do case "$value" in -*) refuse ;; esac; done ;;
esac

key=$tool
if [ "$tool" = kstart ]; then key="$tool ${1:-}"; fi
if [ -f "$kernel/kill" ] && grep -qxF -- "$key" "$kernel/kill"; then kill -KILL $$; fi
if [ -f "$kernel/fail" ] && grep -qxF -- "$key" "$kernel/fail"; then exit 3; fi

# A file of the kernel folder named "litter" makes a tool leave folders and a file of its own
# beside each file it is given, as real tools leave their protocol files.
record_file() {
  if [ -f "$1" ]; then sed 's/^/  | /' "$1" >> "$kernel/record"; fi
  litter "$1"
}
litter() {
  if [ -f "$kernel/litter" ]; then
    mkdir -p "$(dirname "$1")/protocol/old" && : > "$(dirname "$1")/protocol/old/file"
  fi
}

case "$tool" in
  kstart)
    option=$1
    shift
    case "$option" in
      -k)
        if [ ! -f "$kernel/$1.nostart" ]; then echo COLD > "$kernel/$1.state"; fi ;;
      -d)
        if [ -f "$kernel/$1.state" ]; then cat "$kernel/$1.state" > "$2"; else : > "$2"; fi
        litter "$2" ;;
      -r)
        if [ ! -f "$kernel/$1.control" ] || [ "$(cat "$kernel/$1.control")" = "$2,$3" ]; then
          if [ -f "$kernel/$1.state" ]; then echo WARM > "$kernel/$1.state"; fi
        fi ;;
      -n)
        record_file "$4" ;;
      -f)
        if [ -f "$kernel/$1.users" ]; then cat "$kernel/$1.users" > "$2"; else : > "$2"; fi
        litter "$2" ;;
      -x)
        rm -f "$kernel/$1.state" ;;
      -t) ;;
      *) exit 2 ;;
    esac ;;
  x_clear) ;;
  xutil)
    while [ $# -gt 0 ]; do
      if [ "$1" = -b ] && [ $# -gt 1 ]; then record_file "$2"; fi
      shift
    done ;;
esac
exit 0
