#!/bin/sh
# Runs a test program as an unprivileged user when started as root, so the cases that rely on
# permission bits (which do not stop root) run there too; as anyone else it runs the program as
# it is. Root copies the program into a fresh folder the user can reach and gives the user a
# private TMPDIR and HOME of its own.
# Usage: as_unprivileged.sh PROGRAM [ARGUMENTS...]
set -eu
program=$1
shift
if [ "$(id -u)" != 0 ]; then
    exec "$program" "$@"
fi
user=nobody
if ! id "$user" >/dev/null 2>&1; then
    echo "there is no user $user to run the tests as" >&2
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/halvane-unprivileged-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
chmod 755 "$work"
cp "$program" "$work/"
mkdir "$work/home"
chown "$user" "$work/home"
chmod 700 "$work/home"
# The build folder may lie where the user cannot go (under /root): start from its own home.
cd "$work/home"
status=0
setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups --reset-env \
    env HOME="$work/home" TMPDIR="$work/home" "$work/$(basename "$program")" "$@" || status=$?
exit $status
