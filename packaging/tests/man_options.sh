#!/usr/bin/env bash
# Checks that a man page documents every option a program's help text lists.
# Usage: man_options.sh PROGRAM MAN_PAGE HELP_ARGUMENT
# Options are words beginning with "-" or "--" after a blank, "[", "|" or
# "," (so "8-bit" and "-31" are not options); the man page source is read
# with its font macros and escapes taken away and "\-" read as "-".
set -euo pipefail
program=$1 page=$2 help_arg=$3
name=$(basename "$program")
help=$("$program" "$help_arg" 2>&1) || true
[ -n "$help" ] || { echo "FAIL: '$name $help_arg' printed nothing"; exit 1; }
# Font macros (.B, .BI, .RB ...) as the reader sees them: the two-font ones
# join their arguments without a blank.
text=$(awk '
  /^\.(B|I|SM|SB)( |$)/ { sub(/^\.[A-Z]+ ?/, ""); gsub(/"/, ""); print; next }
  /^\.(BI|IB|BR|RB|IR|RI)( |$)/ {
    sub(/^\.[A-Z]+ ?/, ""); out = ""
    while (length($0) > 0) {
      if (match($0, /^"[^"]*"/)) { out = out substr($0, 2, RLENGTH - 2) } else { match($0, /^[^ ]+/); out = out substr($0, 1, RLENGTH) }
      $0 = substr($0, RLENGTH + 1); sub(/^ +/, "")
    }
    print out; next }
  { print }' "$page" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g')
mapfile -t options < <(printf '%s\n' "$help" |
  grep -oE '(^|[][ |,(])--?[A-Za-z?][A-Za-z0-9?-]*' | sed -E 's/^[][ |,(]//' | sort -u)
[ ${#options[@]} -gt 0 ] || { echo "FAIL: no option found in '$name $help_arg'"; exit 1; }
missing=0
for option in "${options[@]}"; do
  # The option as a word of its own: not a piece of a longer option.
  # From a here-string, not a pipe: grep -q stops at the first match, and
  # under pipefail the writer's broken pipe would count as a miss.
  pattern="(^|[^A-Za-z0-9-])$(printf '%s' "$option" | sed 's/[?]/\\?/g')([^A-Za-z0-9-]|$)"
  if ! grep -qE -- "$pattern" <<<"$text"; then
    echo "FAIL: $(basename "$page") does not document option $option of '$name $help_arg'"
    missing=1
  fi
done
[ $missing -eq 0 ] && echo "$(basename "$page") documents all ${#options[@]} options of '$name $help_arg': ${options[*]}"
exit $missing
