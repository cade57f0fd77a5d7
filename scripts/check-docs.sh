#!/usr/bin/env bash
# Checks that what the documents name in code spans exists, so that a reader on a fresh clone can
# follow them: README.md, docs/*.md and every folder's README.md. Read are inline code spans and
# the lines of ```sh blocks; checked are
#  - paths: tokens with a '/' whose first part is a top-level entry of the repository (or of the
#    document's folder), and names ending in .md, .sh, .cmake, .json or .js, which must be a file
#    somewhere in the tree; a path under build/<flavour>/ must mirror a source folder;
#  - build targets: `fuzz_*` and `bench_*` names, and the targets after `scripts/build.sh
#    <flavour>`, against the CMakeLists (the flavour against build.sh's four);
#  - environment variables (capitals with an underscore: `SONVALE_JOBS`, `$XDG_DATA_HOME`) and
#    long command-line flags (`--seconds`), which some file of the tree other than a document
#    must name: what no code reads is no setting;
#  - references to a section of another document (`ads/README.md`, "Debug tools", or
#    `devserver/README.md` ("Open Measurement")), whose heading must exist in that document;
#  - two claims against the code that makes them: the devserver README's table of ad server
#    answers against the answers the server knows, and the titles' interval the READMEs give.
# Placeholders (<target>, *, …, $VAR) end a path: what comes before them is checked. A code span
# that breaks across lines is reported, since its tokens would not be checked.
#   scripts/check-docs.sh [TREE]  (exit 1 and one line per fault when something is missing;
#                                  TREE defaults to this repository)
set -euo pipefail
top=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$top"

mapfile -t docs < <({ [ -f README.md ] && echo README.md
  find . \( -path ./build -o -path ./.git \) -prune -o \( -path './docs/*.md' -o -name README.md \) -type f -print |
    sed 's|^\./||' | grep -vx README.md; } | sort -u)

declare -A targets=()
while read -r name; do targets[$name]=1; done < <(
  find . \( -path ./build -o -path ./.git \) -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print |
    xargs grep -hoE '(NAME +|add_executable\(|add_library\(|add_custom_target\()[A-Za-z0-9_]+' |
    sed -E 's/^(NAME +|add_executable\(|add_library\(|add_custom_target\()//' | sort -u)

faults=0
fault() { echo "$1:$2: $3"; faults=$((faults + 1)); }

declare -A file_names=()
while read -r name; do file_names[$name]=1; done < <(
  find . \( -path ./build -o -path ./.git \) -prune -o -type f -printf '%f\n' | sort -u)

# What the code names: environment variables and long flags, in every file but the documents.
declare -A code_words=()
while read -r word; do code_words[$word]=1; done < <(
  find . \( -path ./build -o -path ./.git \) -prune -o -type f ! -name '*.md' -print0 |
    xargs -0 -r grep -hIoE -- '--[A-Za-z][A-Za-z0-9_-]*|\b[A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9]\b' | sort -u)
# Settings of the tools the documents tell a reader to use (tests, the screenshot's xdotool, gdb),
# which our code does not read.
for word in GTEST_FILTER --show-only --sync --onlyvisible --name --args; do code_words[$word]=1; done

check_setting() {  # doc line token
  local name=${3#\$}
  name=${name#\{}
  if [[ $name =~ ^--[A-Za-z][A-Za-z0-9_-]* ]]; then
    name=${BASH_REMATCH[0]}
    [ -n "${code_words[$name]:-}" ] || fault "$1" "$2" "flag \`$name\` is read by no code"
  elif [[ $name =~ ^[A-Z][A-Z0-9]*_[A-Z0-9_]*[A-Z0-9]([^A-Za-z0-9_]|$) ]]; then
    name=${name%%[^A-Z0-9_]*}
    [ -n "${code_words[$name]:-}" ] || fault "$1" "$2" "variable \`$name\` is read by no code"
  fi
}

check_section() {  # doc line path title
  local doc=$1 here=. target=
  [[ $doc == */* ]] && here=${doc%/*}
  if [ -f "$3" ]; then target=$3; elif [ -f "$here/$3" ]; then target=$here/$3; else return 0; fi
  grep -qxF -- "$4" < <(sed -nE 's/^#{1,6} +//p' "$target") ||
    fault "$doc" "$2" "\`$3\` has no section \"$4\""
}

check_target() {  # doc line name
  [ -n "${targets[$3]:-}" ] || fault "$1" "$2" "no build target \`$3\` in any CMakeLists"
}

check_path() {  # doc line token
  local doc=$1 line=$2 token=$3 here path first rest
  here=.
  [[ $doc == */* ]] && here=${doc%/*}
  [[ $token == *://* || $token == /* ]] && return 0
  # What comes before a placeholder.
  path=${token%%[<*\$\{\[?#:]*}
  path=${path%%…*}
  if [ "$path" != "$token" ]; then
    [[ $path == */* ]] || return 0
    path=${path%/*}/
  fi
  path=${path#./}
  [ -n "$path" ] || return 0
  if [[ $path == build/* ]]; then
    rest=${path#build/}
    case ${rest%%/*} in
      debug-asan|debug-tsan|release|bench) ;;
      *) [[ $rest == */* ]] && fault "$doc" "$line" "\`$token\`: no build flavour ${rest%%/*}"; return 0 ;;
    esac
    rest=${rest#*/}
    [[ $rest == */* ]] || return 0
    [ -d "${rest%/*}" ] || fault "$doc" "$line" "\`$token\`: no source folder ${rest%/*} for this build folder"
    [[ ${rest##*/} =~ ^(fuzz|bench)_[a-z0-9_]+$ ]] && check_target "$doc" "$line" "${rest##*/}"
    return 0
  fi
  if [[ $path == */* ]]; then
    first=${path%%/*}
    if [ -e "$first" ]; then
      [ -e "$path" ] || fault "$doc" "$line" "\`$token\` does not exist"
    elif [ -e "$here/$first" ]; then
      [ -e "$here/$path" ] || fault "$doc" "$line" "\`$token\` does not exist (in $here)"
    fi
  elif [[ $path =~ \.(md|sh|cmake|json|js)$ ]]; then
    [ -e "$here/$path" ] || [ -n "${file_names[$path]:-}" ] || fault "$doc" "$line" "no file \`$token\` in the tree"
  fi
}

check_span() {  # doc line text
  local doc=$1 line=$2 i token flavour
  local -a tokens
  read -r -a tokens <<<"${3//=/ }"
  for ((i = 0; i < ${#tokens[@]}; i++)); do
    token=${tokens[i]}
    token=${token#[\(\"\']}
    token=${token%[\)\"\',;.]}
    token=${token%[\)\"\',;:]}
    check_setting "$doc" "$line" "${token#[\[\(]}"
    if [[ $token == scripts/build.sh ]]; then
      flavour=${tokens[i + 1]:-}
      case $flavour in
        debug-asan|debug-tsan|release|bench|'') ;;
        *) fault "$doc" "$line" "\`scripts/build.sh $flavour\`: the flavour is debug-asan, debug-tsan, release or bench" ;;
      esac
      for ((i = i + 2; i < ${#tokens[@]}; i++)); do
        [[ ${tokens[i]} =~ ^[A-Za-z0-9_]+$ ]] || break
        check_target "$doc" "$line" "${tokens[i]}"
      done
      ((i--)) || true
      check_path "$doc" "$line" scripts/build.sh
    elif [[ $token =~ ^(fuzz|bench)_[a-z0-9_]+$ ]]; then
      check_target "$doc" "$line" "$token"
    elif [[ $token == */* || $token =~ \.(md|sh|cmake|json|js)$ ]]; then
      check_path "$doc" "$line" "$token"
    fi
  done
}

for doc in "${docs[@]}"; do
  while IFS=$'\t' read -r line kind text; do
    case $kind in
      broken) fault "$doc" "$line" "a code span breaks across lines: keep it on one line" ;;
      span) check_span "$doc" "$line" "$text" ;;
      section) check_section "$doc" "$line" "${text%%$'\t'*}" "${text#*$'\t'}" ;;
    esac
  done < <(awk '
    /^[ \t]*```/ {
      if (!fence) { fence = 1; lang = $0; sub(/^[ \t]*```/, "", lang); gsub(/[ \t]/, "", lang); shell = (lang == "sh" || lang == "bash") }
      else fence = 0
      next
    }
    fence { if (shell) { s = $0; sub(/(^|[ \t])#.*$/, "", s); print FNR "\tspan\t" s }; next }
    {
      s = $0
      if (gsub(/`/, "`", s) % 2) print FNR "\tbroken\t"
      while (match(s, /`[^`]+`/)) { print FNR "\tspan\t" substr(s, RSTART + 1, RLENGTH - 2); s = substr(s, RSTART + RLENGTH) }
    }' "$doc"
  # `path.md`, "Section" or `path.md` ("Section"), also broken across two lines.
  awk '
    { l[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        s = l[i] " " l[i + 1]; at = 0; n = length(l[i])
        while (match(substr(s, at + 1), /`[^` ]+\.md`,? *\(?"[^"]+"/)) {
          start = at + RSTART
          if (start > n) break
          m = substr(s, start, RLENGTH)
          path = m; sub(/^`/, "", path); sub(/`.*$/, "", path)
          title = m; sub(/^[^"]*"/, "", title); sub(/"$/, "", title); gsub(/[ \t]+/, " ", title)
          print i "\tsection\t" path "\t" title
          at = start + RLENGTH - 1
        }
      }
    }' "$doc")
done

# Claims read back from the code that makes them true.
if [ -f devserver/README.md ] && [ -f devserver/adserver/AdServer.cpp ]; then
  # The ad server's answers: the table names every answer the server knows, and no other.
  known=$(sed -n '/^bool AdServer::isKnownAnswer/,/^}/p' devserver/adserver/AdServer.cpp | grep -oE '"[a-z0-9_]+"' | tr -d '"' | sort -u)
  listed=$(sed -n '/^| answer | what it is |/,/^$/p' devserver/README.md | cut -d'|' -f2 | grep -oE '`[a-z0-9_]+`' | tr -d '`' | sort -u)
  while read -r name; do
    [ -n "$name" ] && fault devserver/README.md 0 "the ad server's answer \`$name\` is not in the table of answers"
  done < <(comm -23 <(echo "$known") <(echo "$listed"))
  while read -r name; do
    [ -n "$name" ] && fault devserver/README.md 0 "the table lists \`$name\`, which the ad server does not know"
  done < <(comm -13 <(echo "$known") <(echo "$listed"))
  # The interval between the station's titles.
  interval=$(grep -oE 'kSongSeconds = [0-9]+' devserver/radio/RadioStation.cpp | grep -oE '[0-9]+$')
  for doc in README.md devserver/README.md; do
    grep -q "every $interval s" "$doc" || fault "$doc" 0 "the devserver's titles change every $interval s, which it does not say"
  done
fi

if [ "$faults" -gt 0 ]; then
  echo "$faults fault(s) in ${#docs[@]} documents" >&2
  exit 1
fi
echo "checked ${#docs[@]} documents: every path, target, setting and section they name exists"
