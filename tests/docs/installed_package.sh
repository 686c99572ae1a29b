#!/usr/bin/env bash
# installed_package.sh BUILD-DIR DATA-DIR SNIPPET-DIR: installs the build into "$HOME/veskar" for a
# HOME whose path holds a space, then builds and runs the getting-started page's first program
# through its CMake snippet and through its pkg-config snippet, each as the page writes it, without
# LD_LIBRARY_PATH; the program's output must end with the output the page shows.
set -euo pipefail
build=$1
data=$2
snippets=$3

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
  cp "$snippets/main.cpp" "$snippets/CMakeLists.txt" "$data/blobs.png" "$dir/"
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
echo "installed package: both ways build and run"
