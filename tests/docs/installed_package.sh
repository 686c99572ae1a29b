#!/usr/bin/env bash
# installed_package.sh BUILD-DIR SNIPPET-DIR: installs the build into "$HOME/veskar" for a HOME whose
# path holds a space, then builds and runs the getting-started page's first program through its
# CMake snippet and through its pkg-config snippet, each as the page writes it (which takes
# blobs.png from the installed data), without LD_LIBRARY_PATH; the program's output must end with
# the output the page shows. Run again in a folder without blobs.png, the program must end with 1
# and print the failure the page shows.
set -euo pipefail
build=$1
snippets=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home with space"
mkdir -p "$HOME"
unset LD_LIBRARY_PATH
cmake --install "$build" --prefix "$HOME/veskar" >/dev/null

expected_lines=$(wc -l < "$snippets/expected.txt")
for way in cmake-build pkg-config; do
  dir="$work/$way"
  mkdir -p "$dir"
  cp "$snippets/main.cpp" "$snippets/CMakeLists.txt" "$dir/"
  echo "== $way.sh"
  cat "$snippets/$way.sh"
  (cd "$dir" && bash -euo pipefail "$snippets/$way.sh") > "$dir/out.txt" 2>&1 || {
    cat "$dir/out.txt"
    echo "$way.sh failed" >&2
    exit 1
  }
  if ! tail -n "$expected_lines" "$dir/out.txt" | diff -u "$snippets/expected.txt" -; then
    echo "$way.sh: the program's output differs from the page's" >&2
    exit 1
  fi
done

empty="$work/without-blobs"
mkdir -p "$empty"
rc=0
(cd "$empty" && "$work/pkg-config/first") > "$empty/out.txt" 2>&1 || rc=$?
if [ "$rc" -ne 1 ] || ! diff -u "$snippets/failure.txt" "$empty/out.txt"; then
  echo "without blobs.png the program ended with $rc (1 expected) or printed other than the page's failure text" >&2
  exit 1
fi
echo "installed package: both ways build and run; without its file the program fails politely"
