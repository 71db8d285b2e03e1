#!/bin/sh
# Compiles a help project into its help file:
#   build_chm.sh <project folder> <help file name> <output path>
#
# The compiler records each context's topic as the page's full path on the
# build machine. Help looks a context's topic up by the page's name inside
# the file, so the compiler runs with the project folder as its root
# directory, the system's programs and libraries bound into it: the recorded
# path is then "/<page>.htm", the page's name inside the file. The root is
# PRoot's, which translates the compiler's paths in user space: it needs no
# privilege and no namespace, so the help builds in a chroot or a container
# that allows neither.
set -eu
project=$1
name=$2
output=$3
compiler=$(readlink -f "$(command -v chmcmd)")
[ -x "$compiler" ] || { echo "build_chm: chmcmd (package fp-utils) is missing" >&2; exit 1; }
command -v proot >/dev/null || { echo "build_chm: proot (package proot) is missing" >&2; exit 1; }

rm -f "$project/$name"
set --
for d in usr lib64 lib lib32 libx32 bin; do
  [ -e "/$d" ] && set -- "$@" -b "/$d"
done
# PRoot keeps its own files in a folder of the build, not in /tmp.
PROOT_TMP_DIR=$(dirname "$project")
export PROOT_TMP_DIR
proot -r "$project" "$@" -w / "$compiler" --no-html-scan help.hhp >"$project/chmcmd.log" 2>&1 || {
  cat "$project/chmcmd.log" >&2
  exit 1
}
[ -s "$project/$name" ] || { echo "build_chm: $name was not made" >&2; cat "$project/chmcmd.log" >&2; exit 1; }
mv -f "$project/$name" "$output"
