#!/usr/bin/env bash
# The Windows program as a user gets it: the ZIP unpacked into a fresh folder and started under
# Wine on a real X server (Xvfb), against the stand-in site running natively on loopback, which
# it trusts through the Windows certificate store, or through the roots shipped beside the
# program in place of the store. Driven as a user would; what it writes is compared byte for
# byte with what the Linux build's run writes from the same pages.
#   zip_e2e.sh ZIP SITE E2E_FILES RUN_ONCE TRUST_CA PORT CACHE
# ZIP was built for https://127.0.0.1:PORT with no CA bundle; SITE, E2E_FILES and RUN_ONCE are
# the Linux build's stand-in site, end-to-end pages and one-run program; TRUST_CA is the Windows
# helper that adds a CA to the machine's roots; CACHE is the folder of the libraries' build
# cache, which no shipped file may name.
zip=$1 site=$2 e2e_files=$3 run_once=$4 trust_ca=$5 port=$6 cache=$7
source "$(dirname "$0")/../support/x_session.sh"
origin="https://127.0.0.1:$port"
launch_seconds=60 # the first start of a Wine prefix
# Wine's server writes into its prefix until it is stopped: stopped first, so the folder can go.
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT

windows_path() { echo "Z:${1//\//\\}"; }

start_wine() {
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >"$work/wineboot.log" 2>&1 || fail "Wine could not make its prefix"
    # One server for every process of the test; it goes a few seconds after the last one.
    wineserver -p5 2>/dev/null || true
}

start_site() {
    "$site" --port "$port" --state "$work/state" "$@" >"$work/site.log" 2>&1 &
    site_pid=$!
    pids+=("$site_pid")
    eventually 10 grep -qx "ready $origin" "$work/site.log" || fail "the stand-in site did not start"
}

stop_site() {
    kill -TERM "$site_pid"
    wait "$site_pid" || true
}

# Pastes the keyword into the entry and presses the button: xdotool's typing of characters
# outside the keymap loses some under Wine, the clipboard does not.
search_for() {
    printf '%s' "$1" | xclip -selection clipboard -i -loops 1 &
    pids+=($!)
    xdotool windowfocus --sync "$main"
    xdotool mousemove --window "$main" 60 110 click 1
    sleep 0.3
    xdotool key --clearmodifiers ctrl+a BackSpace ctrl+v
    sleep 0.5
    xdotool mousemove --window "$main" 20 140 click 1
}

# Waits for the box titled $1 and dismisses it with the Enter key.
dismiss_box() {
    local box
    box=$(await_window 60 --onlyvisible --name "^$1\$") || fail "no box titled '$1'"
    echo "box '$1'"
    xdotool windowfocus --sync "$box"
    xdotool key --window "$box" Return
    eventually 20 no_window "^$1\$" || fail "box '$1' stayed after Enter"
}

no_window() {
    [ -z "$(x_search --onlyvisible --name "$1")" ]
}

# The only result file in folder $1 whose name is $2, "_" and the run's time.
result_file() {
    local files=("$1/$2"_????-??-??\ ??-??-??.csv)
    [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || fail "not one file $2_<time>.csv: $(ls "$1")"
    echo "${files[0]}"
}

first_progress_window() {
    progress=$(progress_windows_among --name '.*' | head -n1)
    [ -n "$progress" ]
}

# What the Linux build writes for the keyword from the same pages: its file and its lines.
linux_run() {
    mkdir -p "$work/linux"
    "$run_once" --origin "$origin" --ca "$work/state/ca.pem" --folder "$work/linux" \
        --keyword "$1" >"$work/linux-stdout.log" 2>"$work/linux-stderr.log" ||
        fail "the Linux run for '$1' did not end done"
}

start_display
start_wine
mkdir "$work/unpacked"
unzip -q "$zip" -d "$work/unpacked"
program=$(echo "$work"/unpacked/*/Kobelin.exe)
[ -f "$program" ] || fail "the ZIP holds no Kobelin.exe"

# A program that double-clicking opens without a console, with its icon and version in Explorer.
headers=$(x86_64-w64-mingw32-objdump -p "$program")
grep -q '^Subsystem.*(Windows GUI)' <<<"$headers" || fail "Kobelin.exe is not a window program"
resources=$(wrestool -l "$program")
grep -q 'type=14' <<<"$resources" || fail "Kobelin.exe carries no icon: $resources"
grep -q 'type=16' <<<"$resources" || fail "Kobelin.exe carries no version: $resources"

# Nothing shipped names the machine it was built on.
built_here=$(grep -r -a -l -F "$cache" "$work/unpacked" || true)
[ -z "$built_here" ] || fail "files that hold the build cache's path $cache: $built_here"
folder=$(dirname "$program")
# The folders libcrypto's build compiled in are read on the user's PC: only an administrator's.
for name in OPENSSLDIR ENGINESDIR MODULESDIR; do
    compiled_in=$(strings -a "$folder/libcrypto-3-x64.dll" | sed -n "s/^$name: \"\(.*\)\"\$/\1/p")
    case $compiled_in in
    "C:/Program Files/"*) ;;
    *) fail "libcrypto's $name is '$compiled_in', not under C:/Program Files" ;;
    esac
done
[ -s "$folder/ca-certificates.crt" ] && [ -s "$folder/licenses/ca-certificates/debian-copyright" ] ||
    fail "the ZIP holds no root certificates with their licence"

start_site

# A folder on drive C: as Wine sees it.
on_drive_c() {
    local folder=${1#[Cc]:}
    echo "$WINEPREFIX/drive_c${folder//\\//}"
}
# A configuration any user could have put there, naming a provider and an engine to load.
plant_openssl_config() {
    mkdir -p "$1"
    printf '%s\n' 'openssl_conf = planted' '[planted]' 'providers = planted_providers' \
        'engines = planted_engines' '[planted_providers]' 'kobelinplanted = planted_provider' \
        '[planted_provider]' 'activate = 1' '[planted_engines]' \
        'kobelinplantedengine = planted_engine' '[planted_engine]' 'init = 1' >"$1/openssl.cnf"
}

echo "--- the shipped roots stand in for a store without the site's CA; no OpenSSL configuration"
compiled_in=$(strings -a "$folder/libcrypto-3-x64.dll" | sed -n 's/^OPENSSLDIR: "\(.*\)"$/\1/p')
[ -n "$compiled_in" ] || fail "libcrypto names no OPENSSLDIR"
echo "libcrypto's OPENSSLDIR: $compiled_in"
# A folder with no drive is looked for on the current one by Windows, and on this machine by
# Wine, which takes it for a Unix path: planted only on C:, but any look for an openssl.cnf fails
# the test, wherever it is.
case $compiled_in in [Cc]:*) plant_openssl_config "$(on_drive_c "$compiled_in")" ;; esac
plant_openssl_config "$(on_drive_c "C:/Program Files/Common Files/SSL")"
cp "$folder/ca-certificates.crt" "$work/shipped-roots.crt"
cp "$work/state/ca.pem" "$folder/ca-certificates.crt"
on_c=$WINEPREFIX/drive_c/users/Public/Kobelin-run
mkdir -p "$on_c"
(cd "$on_c" && WINEDEBUG=trace+file,trace+module exec wine "$program" \
    >"$work/traced-stdout.log" 2>"$work/trace.txt") &
program_pid=$!
pids+=("$program_pid")
started_or_ended() { first_window --onlyvisible --name '^検索ツール$' || ! kill -0 "$program_pid"; }
# (A program that read the configuration may fail to start and show why in a box instead.)
eventually $((launch_seconds * 2)) started_or_ended || true # tracing slows it
opened=$(grep -a -i -E 'openssl\.cnf|kobelinplanted' "$work/trace.txt" | head -5 || true)
[ -z "$opened" ] || fail "the program looked for what a planted configuration names: $opened"
main=$(await_window 1 --onlyvisible --name '^検索ツール$') || fail "the traced program shows no window"
search_for "予備のルート"
# Its standard error is in the trace, among Wine's lines, which start with a thread number.
eventually 60 first_window --onlyvisible --name '^完了$' ||
    fail "no completion box: $(grep -a -v '^[0-9a-f]\{4\}:' "$work/trace.txt" | tail -3)"
dismiss_box "完了"
result_file "$on_c" "Kobelin_予備のルート" >/dev/null
opened=$(grep -a -i -E 'openssl\.cnf|kobelinplanted' "$work/trace.txt" | head -5 || true)
[ -z "$opened" ] || fail "the program looked for what a planted configuration names: $opened"
# The trace is a real one: it shows the shipped roots being read.
grep -a -q -i 'ca-certificates\.crt' "$work/trace.txt" ||
    fail "the trace does not show the shipped roots read: $(head -c 300 "$work/trace.txt")"
echo "done through the shipped roots; $(wc -l <"$work/trace.txt") lines of trace name no configuration"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
rm -f "$work/trace.txt"
cp "$work/shipped-roots.crt" "$folder/ca-certificates.crt"

wine "$trust_ca" "$(windows_path "$work/state/ca.pem")" || fail "the test CA could not be trusted"

echo "--- a search to its completion box"
launch_program wine "$program"
expect_window "$main" "検索ツール" 360x240
keyword="はじめての検索"
search_for "$keyword"
eventually 30 first_progress_window || fail "no progress window"
expect_window "$progress" "" 200x100
dismiss_box "完了"
file=$(result_file "$work/run" "Kobelin_$keyword")
linux_run "$keyword"
cmp "$file" "$(result_file "$work/linux" "Kobelin_$keyword")" ||
    fail "the Windows result file differs from the Linux one"
cmp "$work/stdout.log" "$work/linux-stdout.log" ||
    fail "the progress lines differ from the Linux ones: $(od -c "$work/stdout.log" | head)"
echo "result file and progress lines as on Linux: $(basename "$file"), $(wc -l <"$work/stdout.log") lines"

echo "--- characters Windows forbids in names"
search_for 'テスト\/:*?"<>|'
dismiss_box "完了"
result_file "$work/run" "Kobelin_テスト_________" >/dev/null
echo "file name with forbidden characters replaced"

kill "$program_pid"
stop_site

echo "--- a run that fails shows the error box, then the program ends"
"$e2e_files" "$origin" "$work/files"
start_site --pages "$work/files/failed"
launch_program wine "$program"
search_for "失敗"
dismiss_box "エラー"
eventually 20 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
grep -q "^抽出に失敗しました: 1 ページ目 ($origin/search/search?p=.*): 1 件目の出品: " \
    "$work/stderr.log" || fail "standard error does not say why: $(cat "$work/stderr.log")"
echo "PASS"
