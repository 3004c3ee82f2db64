#!/bin/sh
# halvane-sim removes the temporary program folder it made on every way it ends: when a check
# asked for the folder before `dir` chose another one, and when SIGINT or SIGTERM stops a long
# `run` or a script still being read from a pipe. And a `dir` others may write in is named at
# once, and no settings are saved there.
# Usage: sim_temporary_folder.sh HALVANE-SIM
set -u
sim=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/halvane-sim-test-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp/tmp"
mkdir "$TMPDIR"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
left() { ls -A "$TMPDIR"; }

# A check before `dir`: the folder it made goes when `dir` names another.
mkdir "$tmp/chosen"
printf 'expect-file halvane.ini missing\ndir %s\nstart\nrun 1s\n' "$tmp/chosen" | "$sim" - || fail "the script failed"
[ -z "$(left)" ] || fail "left behind after dir: $(left)"

# A long run stopped by a signal: the folder goes and the exit status says so.
for sig in INT TERM; do
    printf 'start\nrun 100h\n' > "$tmp/long.hvs"
    "$sim" "$tmp/long.hvs" 2>"$tmp/err" &
    pid=$!
    n=0
    while [ -z "$(left)" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
    [ -n "$(left)" ] || fail "no temporary folder appeared"
    sleep 0.2
    kill -$sig $pid
    wait $pid
    status=$?
    [ $status -eq 130 ] || fail "SIG$sig during run: exit $status, not 130"
    grep -q "halvane-sim: interrupted" "$tmp/err" || fail "SIG$sig during run: no message"
    [ -z "$(left)" ] || fail "SIG$sig during run left behind: $(left)"
done

# A script still coming through a pipe, waiting for its next line.
fifo="$tmp/script"
mkfifo "$fifo"
"$sim" - <"$fifo" 2>"$tmp/err" &
pid=$!
exec 3>"$fifo"
printf 'start\nrun 1s\n' >&3
n=0
while [ -z "$(left)" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n + 1)); done
sleep 0.3
kill -INT $pid
wait $pid
status=$?
exec 3>&-
[ $status -eq 130 ] || fail "SIGINT while reading: exit $status, not 130"
[ -z "$(left)" ] || fail "SIGINT while reading left behind: $(left)"

# A program folder others may write in keeps no settings, and the script is told.
mkdir "$tmp/shared"
chmod 777 "$tmp/shared"
printf 'dir %s\nstart\nrun 3s\nclose\n' "$tmp/shared" | "$sim" - 2>"$tmp/err" || fail "the shared-folder script failed"
grep -q "others may write in $tmp/shared; the settings will not be saved there" "$tmp/err" || fail "no warning: $(cat "$tmp/err")"
[ ! -e "$tmp/shared/halvane.ini" ] || fail "settings were saved in a folder others may write in"

exit $failed
