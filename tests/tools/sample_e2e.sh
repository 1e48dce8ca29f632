#!/usr/bin/env bash
# A newcomer's first run: the program built for the sample site, on a real X server (Xvfb),
# with the sample site started as scripts/run starts it; a keyword typed and the button
# pressed with xdotool give the completion box and the 237 sample listings.
#   sample_e2e.sh PROGRAM SAMPLE_SITE E2E_FILES STATE_DIR PORT
# E2E_FILES writes the header every result file starts with.
program=$1 site=$2 e2e_files=$3 state=$4 port=$5
source "$(dirname "$0")/../support/x_session.sh"
start_display

"$site" --state "$state" --port "$port" >"$work/site.log" 2>&1 &
site_pid=$!
pids+=("$site_pid")
eventually 10 grep -qx "ready https://127.0.0.1:$port" "$work/site.log" ||
    fail "the sample site did not start"
[ -s "$state/ca.pem" ] || fail "the sample site kept no CA in $state"

launch_program "$program"

# Any keyword does; the one file the run writes is checked, whatever keys X delivered.
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 60 110 click 1
sleep 0.3
xdotool type --delay 20 "はじめての検索"
xdotool mousemove --window "$main" 20 140 click 1
box=$(await_window 30 --onlyvisible --name '^完了$') ||
    fail "no completion box"
echo "completion box $box"

files=("$work"/run/Kobelin_*.csv)
[ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || fail "not one result file: $(ls "$work/run")"
file=${files[0]}
"$e2e_files" "https://127.0.0.1:$port" "$work/files"
header=$(cat "$work/files/header.csv")
[ "$(head -n1 "$file")" = "$header" ] ||
    fail "the result file's header is wrong: $(head -n1 "$file" | cat -A)"
rows=$(($(grep -c $'\r$' "$file") - 1))
[ "$rows" -eq 237 ] || fail "the result file holds $rows rows, not 237"
tail -n1 "$file" | grep -q '^[^,]*No\.237,' || fail "the last row is not listing 237: $(tail -n1 "$file")"
echo "result file: $(basename "$file"), $rows rows"
grep -q '^Keyword: ' "$work/stdout.log" || fail "standard output lacks the Keyword line"
for line in "Page 3" "上限到達" "情報収集完了"; do
    grep -qxF "$line" "$work/stdout.log" || fail "standard output lacks '$line'"
done

kill "$program_pid"
kill -TERM "$site_pid"
status=0
wait "$site_pid" || status=$?
[ "$status" -eq 0 ] || fail "the sample site ended with status $status on SIGTERM"
echo "PASS"
