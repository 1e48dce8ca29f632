#!/usr/bin/env bash
# The Windows program as a user gets it: the ZIP unpacked into a fresh folder and started under
# Wine on a real X server (Xvfb), against the stand-in site running natively on loopback, which
# it trusts through the Windows certificate store. Driven as a user would; what it writes is compared byte for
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

# Searches for keyword $1 with the mouse: a click in the entry, the paste, a click on the button.
search_for() {
    xdotool windowfocus --sync "$main"
    xdotool mousemove --window "$main" 60 110 click 1
    paste_keyword "$1"
    xdotool mousemove --window "$main" 20 140 click 1
}

# Searches for keyword $1 with the keyboard alone, pressing keys $2... after the paste: the entry
# has the focus when the window opens and again after a box. (The focus goes to the window as a
# window manager would give it, of which there is none here.)
search_by_keyboard() {
    local keyword=$1
    shift
    xdotool windowfocus --sync "$main"
    paste_keyword "$keyword"
    xdotool key --clearmodifiers "$@"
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

# The manifest Windows reads before the program starts: made for Windows 10 and 11, paths past
# 260 characters, the DPI awareness Qt sets itself, no elevation, and no code page of its own
# (the program uses the wide calls throughout).
check_manifest() {
    wrestool -x --raw --type=24 --name=1 "$program" >"$work/manifest.xml" 2>"$work/wrestool.log" &&
        [ -s "$work/manifest.xml" ] || fail "Kobelin.exe carries no manifest"
    python3 - "$work/manifest.xml" <<'EOF' || fail "the manifest: $(cat "$work/manifest.xml")"
import sys
import xml.etree.ElementTree as ElementTree

root = ElementTree.parse(sys.argv[1]).getroot()
def named(name):
    return [element for element in root.iter() if element.tag.endswith("}" + name)]
def values(name):
    return [(element.text or "").strip() for element in named(name)]
def attributes(name, attribute):
    return [element.get(attribute) for element in named(name)]
wrong = []
def expect(what, found, wanted):
    if found != wanted:
        wrong.append(f"{what}: {found}, not {wanted}")
expect("supported systems", attributes("supportedOS", "Id"),
       ["{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"])
expect("long paths", values("longPathAware"), ["true"])
expect("DPI awareness before Windows 10 1607", values("dpiAware"), ["true/pm"])
expect("DPI awareness", values("dpiAwareness"), ["PerMonitorV2"])
expect("execution level", attributes("requestedExecutionLevel", "level"), ["asInvoker"])
expect("code page", values("activeCodePage"), [])
for line in wrong:
    print(line, file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF
    echo "manifest: Windows 10/11, long paths, per-monitor DPI v2, as invoker"
}

# The icon of the top-level window, as Wine hands it to X, is the program's own: the 32 x 32
# picture of the icon that Kobelin.exe carries, pixel for pixel.
check_window_icon() {
    wrestool -x --type=14 "$program" >"$work/icon.ico" 2>"$work/wrestool.log" ||
        fail "no icon to extract from Kobelin.exe"
    eventually 10 sh -c "xprop -id '$1' -notype 32c _NET_WM_ICON >'$work/net-wm-icon.txt'" ||
        fail "no icon property on window $1"
    python3 - "$work/icon.ico" "$work/net-wm-icon.txt" <<'EOF' || fail "the window's icon is not Kobelin's"
import re
import struct
import sys

def icon_pictures(path):
    data = open(path, "rb").read()
    pictures = {}
    for index in range(struct.unpack_from("<HHH", data)[2]):
        offset = struct.unpack_from("<I", data, 6 + 16 * index + 12)[0]
        if data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n":
            continue  # the largest picture; the others are 32-bit bitmaps, bottom row first
        size, width, height, _, bits = struct.unpack_from("<IiiHH", data, offset)
        if bits != 32:
            continue
        height //= 2  # the colours, then the mask
        rows = [struct.unpack_from(f"<{width}I", data, offset + size + 4 * width * y)
                for y in range(height)]
        pictures[(width, height)] = [pixel for row in reversed(rows) for pixel in row]
    return pictures

def window_pictures(path):
    text = open(path).read()
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[1])] if "=" in text else []
    pictures = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        pictures[(width, height)] = numbers[2:2 + width * height]
        numbers = numbers[2 + width * height:]
    return pictures

ours, shown = icon_pictures(sys.argv[1]), window_pictures(sys.argv[2])
if (32, 32) not in ours:
    sys.exit("the program's icon has no 32 x 32 bitmap")
if shown.get((32, 32)) != ours[(32, 32)]:
    sys.exit(f"the window's 32 x 32 icon differs (the window has {sorted(shown)})")
EOF
    echo "window icon: Kobelin's own"
}

# The progress lines and why a run stopped early, on the console of the cmd the program is
# started from, as typed: a pseudo-terminal is a Wine console, and tmux shows what its screen
# holds (wide enough that no line wraps). Started from cmd, the program gets the console's
# handles under Wine, and none on Windows; the Windows helper start_from_console starts it as
# Windows does. Expects the stand-in site to be running; stops it.
check_console_lines() {
    local starter
    starter=$(windows_path "$(realpath "$(dirname "$trust_ca")")/kobelin_start_from_console.exe")
    echo "typed in cmd, as under Wine"
    open_console
    console send-keys "$(windows_path "$program")" Enter
    search_on_console "コンソールの検索"
    close_from_console
    console kill-server

    # The starter is the console's own program here: Wine's cmd, unlike Windows', ends on a
    # Ctrl+C while it waits for a program, and its console with it.
    echo "started as Windows starts it"
    open_console "$starter" "$(windows_path "$program")"
    search_on_console "もう一度コンソールで"
    # Ctrl+C in the console belongs to what runs there in the foreground: the window program
    # stays, and its next search below shows it still works.
    console send-keys C-c
    ! eventually 10 no_window '^検索ツール$' ||
        fail "the program ended on Ctrl+C in its console: $(console capture-pane -p)"
    echo "console: Ctrl+C leaves the program running"
    stop_site
    local keyword="止まる検索"
    ! "$run_once" --origin "$origin" --ca "$work/state/ca.pem" --folder "$work/linux" \
        --keyword "$keyword" >"$work/linux-stdout.log" 2>"$work/linux-stderr.log" ||
        fail "the Linux run without a site did not stop early"
    # What follows the request is libcurl's reason, which names how long connecting took.
    sed 's/^\(抽出を中止しました: 1 ページ目 ([^)]*): ページを取得できません: [^ ]*: \).*/\1/' \
        "$work/linux-stderr.log" >>"$work/linux-stdout.log"
    search_for "$keyword"
    eventually 60 screen_shows '^抽出を中止しました' ||
        fail "no stopped-early line on the console: $(console capture-pane -p)"
    expect_on_console "$work/linux-stdout.log"
    close_from_console
    eventually 10 screen_shows '^exit status 0$' ||
        fail "the program did not end with status 0: $(console capture-pane -p)"
    echo "console: the progress lines and the stopped-early line as on Linux"
    console kill-server
}

# Waits for the main window of a program started from the console, searches for keyword $1 to
# the completion box, and expects the Linux build's progress lines on the console.
search_on_console() {
    main=$(await_window "$launch_seconds" --onlyvisible --name '^検索ツール$') ||
        fail "the main window did not appear from cmd: $(console capture-pane -p)"
    search_for "$1"
    dismiss_box "完了"
    linux_run "$1"
    expect_on_console "$work/linux-stdout.log"
}

# Closes the main window as a user does from the keyboard, and waits until it has gone. Under
# load Wine sometimes misses a key pressed the moment the window has the focus: pressed again.
close_from_console() {
    for _ in 1 2 3 4 5; do
        xdotool windowfocus --sync "$main" 2>/dev/null || true
        xdotool key --clearmodifiers alt+F4
        if eventually 4 no_window '^検索ツール$'; then return 0; fi
    done
    fail "the program did not end on alt+F4"
}

console() {
    tmux -u -S "$work/tmux" "$@"
}

# A console of its own for each program started: cmd's (whose line editing, once the program's
# lines have come below its prompt, would echo the next command over them), or with arguments
# that program alone on it, its screen kept when it ends.
open_console() {
    mkdir -p "$work/console"
    local settings=/dev/null
    if [ $# -gt 0 ]; then
        settings=$work/tmux.conf
        echo "set-option -g remain-on-exit on" >"$settings"
    fi
    (cd "$work/console" && LC_ALL=C.UTF-8 tmux -u -S "$work/tmux" -f "$settings" \
        new-session -d -x 500 -y 100 wine "${@:-cmd}")
    pids+=("$(console display-message -p '#{pid}')")
    [ $# -gt 0 ] || eventually 60 screen_shows '>$' ||
        fail "cmd shows no prompt: $(console capture-pane -p)"
}

screen_shows() {
    console capture-pane -p | sed 's/ *$//' | grep -q -- "$1"
}

# The lines of file $1, in order, are the last run's lines on the console, from where its first
# line starts (after cmd's prompt, which came back when the program started). A last line that
# ends in ": " need only start the line shown.
expect_on_console() {
    console capture-pane -p -S - >"$work/screen.txt"
    python3 - "$1" "$work/screen.txt" <<'EOF' || fail "the console does not show the lines"
import sys

expected = open(sys.argv[1], encoding="utf-8").read().split("\n")[:-1]
screen = [line.rstrip() for line in open(sys.argv[2], encoding="utf-8").read().split("\n")]
starts = [at for at, line in enumerate(screen) if expected[0] in line]
if not starts:
    sys.exit(f"no line {expected[0]!r} on the screen")
first = starts[-1]
shown = [screen[first][screen[first].index(expected[0]):]] + screen[first + 1:first + len(expected)]
last = len(expected) - 1
if expected[last].endswith(": "):  # a cause cut short where it would differ
    shown[last] = shown[last][:len(expected[last])] if len(shown) > last else ""
if shown != expected:
    print("expected:", *expected, "shown:", *shown, sep="\n", file=sys.stderr)
    sys.exit(1)
EOF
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
check_manifest

# Nothing shipped names the machine it was built on.
built_here=$(grep -r -a -l -F "$cache" "$work/unpacked" || true)
[ -z "$built_here" ] || fail "files that hold the build cache's path $cache: $built_here"
folder=$(dirname "$program")
# The read-me as every Notepad shows it right: UTF-8 with a byte order mark, CRLF line ends.
readme=$folder/README-windows.txt
[ -f "$readme" ] || fail "the ZIP holds no README-windows.txt"
python3 - "$readme" <<'EOF' || fail "the read-me is not UTF-8 with a byte order mark and CRLF"
import sys

data = open(sys.argv[1], "rb").read()
wrong = []
if not data.startswith(b"\xef\xbb\xbf"):
    wrong.append("no byte order mark")
try:
    data.decode("utf-8")
except UnicodeDecodeError as error:
    wrong.append(f"not UTF-8: {error}")
lines = data.split(b"\r\n")
if lines[-1]:
    wrong.append("the last line ends without CRLF")
bare = sum(line.count(b"\n") + line.count(b"\r") for line in lines)
if bare:
    wrong.append(f"{bare} line ends other than CRLF")
for line in wrong:
    print(line, file=sys.stderr)
sys.exit(1 if wrong else 0)
EOF
echo "read-me: UTF-8 with a byte order mark, $(wc -l <"$readme") lines, each ending in CRLF"
# The folders libcrypto's build compiled in are read on the user's PC: only an administrator's.
for name in OPENSSLDIR ENGINESDIR MODULESDIR; do
    compiled_in=$(strings -a "$folder/libcrypto-3-x64.dll" | sed -n "s/^$name: \"\(.*\)\"\$/\1/p")
    case $compiled_in in
    "C:/Program Files/"*) ;;
    *) fail "libcrypto's $name is '$compiled_in', not under C:/Program Files" ;;
    esac
done
# Trust is what Windows decides: the ZIP carries no roots of its own that could outvote it.
[ ! -e "$folder/ca-certificates.crt" ] || fail "the ZIP carries a file of root certificates"
# The program's own licence travels with it, beside those of the libraries.
cmp "$folder/licenses/kobelin/LICENSE" "$(dirname "$0")/../../LICENSE" ||
    fail "the ZIP lacks the project's LICENSE as licenses\\kobelin\\LICENSE"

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

# What Qt takes for its prefix when none is set: the folder above the program, if that holds
# lib\libQt6Core.a, whose plugins then come before the program's own. Any user may make such
# folders beside a ZIP unpacked at the root of a drive.
plant_qt_prefix() {
    mkdir -p "$1/lib" "$1/plugins/platforms" "$1/plugins/styles"
    : >"$1/lib/libQt6Core.a"
}

# The start-up in trace $1 looked for nothing in the folder above the program's folder $2 but
# the program's folder itself, and loaded Qt's platform and style plugins from that folder.
check_qt_stays_home() {
    python3 - "$1" "$2" <<'PYTHON' || fail "Qt looked outside the program's folder"
import re
import sys

trace, folder = sys.argv[1], sys.argv[2]
# Wine's names of the files looked for, as Windows names them; Z: is the Unix root.
def windows(path):
    return path.strip("/").replace("/", "\\").lower()
inside, above = windows(folder), windows(folder.rsplit("/", 1)[0])
looked, loaded = set(), []
for line in open(trace, encoding="utf-8", errors="replace"):
    name = re.search(r'(nt_to_unix_file_name\S*|Loaded module) L"([^"]*)"', line)
    if not name:
        continue
    path = name.group(2).replace("\\\\", "\\").lower()
    at = path.find(above + "\\")
    if at < 0:
        continue
    rest = path[at:]
    if name.group(1) == "Loaded module":
        loaded.append(rest)
    elif rest != inside and not rest.startswith(inside + "\\"):
        looked.add(rest)
for plugin in ("platforms\\qwindows.dll", "styles\\qwindowsvistastyle.dll"):
    if inside + "\\" + plugin not in loaded:
        looked.add(f"(not loaded from the program's folder: {plugin})")
for path in sorted(looked):
    print(path, file=sys.stderr)
sys.exit(1 if looked else 0)
PYTHON
}

# Qt's plugin variables, set as another Qt program's installer leaves them: in the user's
# environment, which Windows (and Wine) hands every program it starts. Wine passes on no QT_*
# variable of the Linux environment, so that would prove nothing. They name a folder of
# plugins, left empty: Qt would look there first for its platform and style plugins.
plant_qt_plugin_variables() {
    local planted='C:\users\Public\ForeignQtPlugins'
    mkdir -p "$WINEPREFIX/drive_c/users/Public/ForeignQtPlugins/platforms" \
        "$WINEPREFIX/drive_c/users/Public/ForeignQtPlugins/styles"
    wine reg add 'HKCU\Environment' /v QT_PLUGIN_PATH /t REG_SZ /d "$planted" /f >/dev/null &&
        wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM_PLUGIN_PATH /t REG_SZ \
            /d "$planted\\platforms" /f >/dev/null || fail "the Qt variables could not be set"
    local seen
    seen=$(wine cmd /c 'echo %QT_PLUGIN_PATH%;%QT_QPA_PLATFORM_PLUGIN_PATH%' | tr -d '\r')
    [ "$seen" = "$planted;$planted\\platforms" ] ||
        fail "a program started does not get the Qt variables: '$seen'"
}

wine "$trust_ca" "$(windows_path "$work/state/ca.pem")" || fail "the test CA could not be trusted"

echo "--- the site trusted through the Windows store alone; no OpenSSL configuration"
compiled_in=$(strings -a "$folder/libcrypto-3-x64.dll" | sed -n 's/^OPENSSLDIR: "\(.*\)"$/\1/p')
[ -n "$compiled_in" ] || fail "libcrypto names no OPENSSLDIR"
echo "libcrypto's OPENSSLDIR: $compiled_in"
# A folder with no drive is looked for on the current one by Windows, and on this machine by
# Wine, which takes it for a Unix path: planted only on C:, but any look for an openssl.cnf fails
# the test, wherever it is.
case $compiled_in in [Cc]:*) plant_openssl_config "$(on_drive_c "$compiled_in")" ;; esac
plant_openssl_config "$(on_drive_c "C:/Program Files/Common Files/SSL")"
[ -s "$folder/qt.conf" ] || fail "the ZIP holds no qt.conf"
plant_qt_prefix "$(dirname "$folder")"
plant_qt_plugin_variables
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
search_for "ストアの信頼"
# Its standard error is in the trace, among Wine's lines, which start with a thread number.
eventually 60 first_window --onlyvisible --name '^完了$' ||
    fail "no completion box: $(grep -a -v '^[0-9a-f]\{4\}:' "$work/trace.txt" | tail -3)"
dismiss_box "完了"
result_file "$on_c" "Kobelin_ストアの信頼" >/dev/null
opened=$(grep -a -i -E 'openssl\.cnf|kobelinplanted' "$work/trace.txt" | head -5 || true)
[ -z "$opened" ] || fail "the program looked for what a planted configuration names: $opened"
# The trace is a real one: it shows the working folder being used.
grep -a -q -i 'Kobelin-run' "$work/trace.txt" ||
    fail "the trace does not show the working folder: $(head -c 300 "$work/trace.txt")"
echo "done through the Windows store; $(wc -l <"$work/trace.txt") lines of trace name no configuration"
check_qt_stays_home "$work/trace.txt" "$folder"
foreign=$(grep -a -i 'ForeignQtPlugins' "$work/trace.txt" | head -5 || true)
[ -z "$foreign" ] || fail "Qt looked in the folder its plugin variables name: $foreign"
echo "Qt's prefix: the program's folder, its plugins loaded from there, nothing looked for above it"
echo "Qt's plugin variables in the user's environment: their folder not looked at"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
rm -f "$work/trace.txt"

echo "--- a search to its completion box, from the keyboard: Tab to the button, Enter"
launch_program wine "$program"
expect_window "$main" "検索ツール" 360x240
check_window_icon "$main"
keyword="はじめての検索"
search_by_keyboard "$keyword" Tab Return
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

# The button had the focus before the box: the entry has it now, and Enter there starts the run.
echo "--- characters Windows forbids in names, typed after the box, Enter in the entry"
search_by_keyboard 'テスト\/:*?"<>|' Return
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
stop_site

echo "--- started from cmd, on its console"
start_site
check_console_lines
echo "PASS"
