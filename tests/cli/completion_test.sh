#!/bin/bash
# The bash completion of quillet-cli: option names, and the values of --log=, --color= and
# --prompt= whether or not bash splits the word at its = (COMP_WORDBREAKS).
#   completion_test.sh COMPLETION_FILE
set -u
source "$1"
compopt() { :; }
failures=0
expect() {  # expect "WORDS..." "EXPECTED REPLY"
  local -a words
  read -r -a words <<<"$1"
  COMP_WORDS=("${words[@]}")
  [[ "$1" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillet_cli
  local got="${COMPREPLY[*]}"
  if [[ "$got" != "$2" ]]; then
    echo "FAIL: [$1] gave [$got], not [$2]"
    failures=$((failures + 1))
  fi
}
# As bash splits them, = being a word break:
expect "quillet-cli --log = e" "errors errors-warnings"
expect "quillet-cli --log = " "complete errors warnings errors-warnings none"
expect "quillet-cli --color =" "auto always never"
expect "quillet-cli --prompt = a" "ask"
expect "quillet-cli -q --color = ne" "never"
# As one word, = being no break: the reply keeps the option.
expect "quillet-cli --log=w" "--log=warnings"
expect "quillet-cli --prompt=" "--prompt=yes --prompt=no --prompt=ask"
# Option names.
expect "quillet-cli --show = t" "text"
expect "quillet-cli --onel" "--oneline"
expect "quillet-cli --no-p" "--no-progress --no-png3"
expect "quillet-cli --explain = crc" ""
[[ $failures -eq 0 ]] && echo "all completions as expected"
exit $((failures > 0))
