#!/usr/bin/env bash
# Fatal errors raised before the window exists (an unknown option, a missing demo) must reach the user in a
# system message box, not only on stderr: someone who started the program from a desktop launcher sees no
# terminal. The program then ends with status 1, so a script that started it sees the failure too. Runs pebbly-sample in a fresh virtual X server. SDL shows its boxes through zenity; a stand-in
# zenity on PATH records the boxes it is asked for and presses the button. With an automatic answer asked
# for (PEBBLY_MSGBOX_ANSWER) no box is shown and the text goes to stderr.
# Exit 77 (a skipped test) when xvfb-run or xdotool is missing.
# Where X core fonts are installed (fonts-urw-base35, which a window manager's packages bring along), SDL draws
# its own box instead, which no script can read or answer: the server is given only its built-in fonts, as on
# a machine without them, so the box always goes through zenity.
x11_server_args="-screen 0 1280x1024x24 -fp built-ins"
# shellcheck source=x11_check_common.sh
source "$(dirname "$0")/x11_check_common.sh" "$@"
mkdir bin
export PATH=$work/bin:$PATH BOXES=$work/boxes.txt
unset PEBBLY_MSGBOX_ANSWER
cat >bin/zenity <<'STANDIN'
#!/bin/sh
if [ "$1" = "--version" ]; then echo "3.44.0"; exit 0; fi
printf '%s\n' "$@" >>"$BOXES"
echo "---" >>"$BOXES"
exit 0
STANDIN
chmod +x bin/zenity

# Runs the sample with the arguments; checks its exit code and the one box it showed.
expect_box() {
  local name=$1 text=$2
  shift 2
  rm -f "$BOXES"
  timeout -s KILL 30 "$program" "$@" >"$name.out" 2>"$name.err"
  local rc=$?
  [ "$rc" -eq 1 ] || fail "$name: exit code $rc, wanted 1"
  grep -qxF -- "--title" "$BOXES" 2>/dev/null || { fail "$name: no system box shown"; cat "$name.err"; return; }
  grep -A1 -xF -- "--title" "$BOXES" | grep -qxF "FATAL ERROR" || fail "$name: box caption"
  grep -A1 -xF -- "--text" "$BOXES" | grep -qxF -- "$text" || fail "$name: box text, wanted '$text'"
  grep -A1 -xF -- "--icon-name" "$BOXES" | grep -qxF "dialog-error" || fail "$name: box icon"
  [ "$(grep -cxF -- "---" "$BOXES")" -eq 1 ] || fail "$name: not exactly one box"
  grep -q "\[message box\]" "$name.err" && fail "$name: the text went to stderr instead"
}

expect_box option "Invalid command line parameter: -bogus" -bogus
expect_box demo "Demo file not found: $work/missing.dmo" -play "-demofile=$work/missing.dmo"

# An automatic answer: nobody is asked, the text goes to stderr with the answer given.
rm -f "$BOXES"
PEBBLY_MSGBOX_ANSWER=ok timeout -s KILL 30 "$program" -bogus >auto.out 2>auto.err
rc=$?
[ "$rc" -eq 1 ] || fail "automatic answer: exit code $rc, wanted 1"
[ -e "$BOXES" ] && fail "automatic answer: a system box was shown"
grep -qF "[message box] FATAL ERROR: Invalid command line parameter: -bogus (answered 1)" auto.err ||
  fail "automatic answer: no stderr line"

[ "$failures" -eq 0 ] && echo "fatal error boxes: all checks passed"
exit $((failures > 0))
