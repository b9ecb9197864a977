#!/usr/bin/env bash
# The manual page and --help tell the same story: every usage line and every option of --help,
# with its value, help and modes, is in the page as man shows it, and the page has no other
# option; man reads the page without a warning; the page's footer has the game's version.
# usage: manual.sh DRAVEX PAGE
set -uo pipefail
dravex=$1
page=$2
fail() { echo "FAIL: $*"; exit 1; }
command -v man > /dev/null || fail "man is missing (scripts/install-deps installs it)"
help=$("$dravex" --help) || fail "--help failed"
version=$("$dravex" --version) || fail "--version failed"

# What man shows, in plain ASCII, unhyphenated and unjustified, all on one line.
render() { LC_ALL=C MANWIDTH=200 man --no-hyphenation --no-justification -E ascii "$@" -l "$page"; }
warnings=$(render --warnings 2>&1 > /dev/null)
[ -z "$warnings" ] || fail "man warns about the page: $warnings"
shown=$(render -P cat 2> /dev/null | tr -s ' \n' '  ')
[ -n "$shown" ] || fail "man shows nothing of $page"
squeeze() { tr -s ' \n' '  ' <<< "$1" | sed 's/^ //; s/ $//'; }

failures=0
options=0
while IFS= read -r line; do
  case $line in
    "usage: dravex "* | "       dravex "*)
      # The synopsis has each usage line, the program's name and its arguments.
      usage=$(squeeze "${line#usage: }")
      usage=${usage%% play the game}
      grep -qF -- "$usage" <<< "$shown" || { echo "FAIL: no \"$usage\" in the synopsis"; failures=$((failures + 1)); } ;;
    "  --"*)
      options=$((options + 1))
      option=$(squeeze "$line")
      grep -qF -- "$option" <<< "$shown" || { echo "FAIL: the page lacks \"$option\""; failures=$((failures + 1)); } ;;
  esac
done <<< "$help"
[ "$options" -gt 20 ] || fail "only $options options in --help"

# The page's options are those of --help and no more: one tagged paragraph an option.
listed=$(gzip -dcf "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -c '^\\fB\\-\\-')
[ "$listed" = "$options" ] || fail "the page lists $listed options, --help $options"

number=$(cut -d' ' -f2 <<< "$version")
grep -qF "Dravex $number" <<< "$shown" || fail "the page is not of version $number"
[ "$failures" = 0 ] || exit 1
echo "ok: $options options"
