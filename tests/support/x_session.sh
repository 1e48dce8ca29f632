# Sourced by the end-to-end scripts that drive the real program on a real X server (Xvfb):
# a scratch folder, processes stopped on exit, failures that show every log, and the display.
set -Eeuo pipefail
# The stand-in site is on loopback: a proxy in the environment of whoever runs the tests would
# take the program's requests.
unset https_proxy HTTPS_PROXY http_proxy all_proxy ALL_PROXY no_proxy NO_PROXY

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # Gone before the test ends, so that its display server is never still shutting down while
    # the next test's one starts. (Once, under load, a program could not connect to a display
    # that Xvfb had just announced.)
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    describe_program >&2
    for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
    exit 1
}

# What a failure needs to be understood: is the program still there, and what does it show.
describe_program() {
    [ -n "${program_pid:-}" ] || return 0
    echo "--- program $program_pid: $(ps -o stat=,wchan= -p "$program_pid" || echo gone)"
    local window
    for window in $(x_search --onlyvisible --pid "$program_pid"); do
        echo "window $window '$(xdotool getwindowname "$window")'" \
            "$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')"
    done
    return 0
}
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

# Puts keyword $1 into the entry that has the focus, replacing its text, by a paste: a character
# that xdotool types from outside the keymap goes through a remapped spare key, and under load
# the program may read it after the next remapping and see another character, or none.
paste_keyword() {
    printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    pids+=($!)
    eventually 10 clipboard_holds "$1" || fail "the clipboard does not hold '$1'"
    xdotool key --clearmodifiers ctrl+a BackSpace ctrl+v
    sleep 0.5
}
clipboard_holds() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# Polls a command until it succeeds, for at most $1 seconds.
eventually() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# The ids of the windows xdotool's search finds, one a line; none is no output. xdotool stops at
# the first X error, as when a window it looks at is destroyed meanwhile, and exits as if it had
# found nothing: such a search is asked again.
x_search() {
    local found
    for _ in $(seq 20); do
        found=$(xdotool search "$@" 2>"$work/xdotool.err") || true
        if ! grep -q 'X Error' "$work/xdotool.err"; then
            [ -z "$found" ] || echo "$found"
            return 0
        fi
    done
    echo "xdotool search $*: X errors on every try" >&2
    return 1
}

# The first window that x_search finds within $1 seconds.
await_window() {
    local seconds=$1
    shift
    eventually "$seconds" first_window "$@" || return 1
    echo "$first_found"
}

first_window() {
    first_found=$(x_search "$@" | head -n1)
    [ -n "$first_found" ]
}

# The window's name and size exactly as X holds them.
expect_window() {
    local name size
    name=$(xdotool getwindowname "$1")
    size=$(xdotool getwindowgeometry "$1" | sed -n 's/^ *Geometry: //p')
    [ "$name" = "$2" ] || fail "window $1 is named '$name', not '$2'"
    [ "$size" = "$3" ] || fail "window '$2' is $size, not $3"
    echo "window '$name' $size"
}

# Visible 200 x 100 windows among those x_search finds with the arguments: progress windows.
progress_windows_among() {
    local window
    for window in $(x_search --onlyvisible "$@"); do
        xdotool getwindowgeometry "$window" | grep -q 'Geometry: 200x100$' && echo "$window"
    done
    return 0
}

start_display() {
    Xvfb -displayfd 1 -nolisten tcp -screen 0 1280x1024x24 >"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    eventually 10 test -s "$work/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
    # The program is started only once a client can talk to the display.
    eventually 10 display_answers || fail "Xvfb does not answer on $DISPLAY"
}

display_answers() {
    xdotool getdisplaygeometry >/dev/null 2>&1
}

# Starts the program (a command and its arguments) in a folder of its own ($work/run), where its
# result files appear, and waits for its main window: sets program_pid and main. Its first
# start under Wine takes longer: launch_seconds.
launch_program() {
    mkdir -p "$work/run"
    (cd "$work/run" && exec "$@" >"$work/stdout.log" 2>"$work/stderr.log") &
    program_pid=$!
    pids+=("$program_pid")
    main=$(await_window "${launch_seconds:-10}" --onlyvisible --name '^検索ツール$') ||
        fail "the main window did not appear"
}
