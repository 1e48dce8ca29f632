#!/usr/bin/env bash
# qt_test.sh EMULATOR... -- PROGRAM [ARGUMENT...]: runs a Qt Test program under Wine and
# shows its report. Under Wine, a Qt Test program's output is lost when it goes into a pipe or
# a file, so the report goes into a file of its own and is printed from there; and Wine
# programs do not see QT_QPA_PLATFORM, so the platform is passed as an argument.
set -uo pipefail
emulator=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    emulator+=("$1") && shift
done
shift
program=$1
shift
report=$(mktemp --suffix=.txt)
trap 'rm -f "$report"' EXIT
"${emulator[@]}" "$program" -platform offscreen -o "$report,txt" "$@"
status=$?
# Every window logs that Wine lacks a call to scale its frame; it says nothing about the test.
grep -v 'EnableNonClientDpiScaling' "$report"
exit $status
