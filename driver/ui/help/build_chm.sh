#!/bin/sh
# Compiles a help project into its help file:
#   build_chm.sh <project folder> <help file name> <output path>
#
# The compiler records each context's topic as the page's full path on the
# build machine. Help looks a context's topic up by the page's name inside
# the file, so the compiler runs with the project folder as its root
# directory (a private mount namespace, the system's programs and libraries
# bound into it): the recorded path is then "/<page>.htm", the page's name
# inside the file.
set -eu
project=$1
name=$2
output=$3
compiler=$(readlink -f "$(command -v chmcmd)")
[ -x "$compiler" ] || { echo "build_chm: chmcmd (package fp-utils) is missing" >&2; exit 1; }

rm -f "$project/$name"
unshare -r -m sh -eu -c '
  root=$1; compiler=$2; name=$3
  for d in usr lib64 lib lib32 libx32 bin; do
    [ -e "/$d" ] || continue
    if [ -L "/$d" ]; then
      ln -sfn "$(readlink "/$d")" "$root/$d"
    else
      mkdir -p "$root/$d"
      mount --rbind "/$d" "$root/$d"
    fi
  done
  cd "$root"
  chroot "$root" "$compiler" --no-html-scan help.hhp >"$root/chmcmd.log" 2>&1 || {
    cat "$root/chmcmd.log" >&2
    exit 1
  }
' build_chm "$project" "$compiler" "$name"
# The folders bound for the compiler are only mount points of the private
# namespace; outside it they are empty folders or links.
for d in usr lib64 lib lib32 libx32 bin; do
  if [ -L "$project/$d" ]; then rm -f "$project/$d"; elif [ -d "$project/$d" ]; then rmdir "$project/$d" 2>/dev/null || true; fi
done
[ -s "$project/$name" ] || { echo "build_chm: $name was not made" >&2; cat "$project/chmcmd.log" >&2; exit 1; }
mv -f "$project/$name" "$output"
