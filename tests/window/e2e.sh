#!/usr/bin/env bash
# The real program on a real X server (Xvfb) against the stand-in site serving a folder of pages,
# driven as a user would: keys, pastes and clicks through xdotool, reading window names and sizes as X
# reports them.
#   e2e.sh done|failed|close|close-in-pause|keyboard
#          PROGRAM SITE X_PROBE E2E_FILES PAGES PORT STATE_DIR
# E2E_FILES writes the folders of pages (PAGES names the scenario's one) and the header.
scenario=$1 program=$2 site=$3 probe=$4 e2e_files=$5 pages=$6 port=$7 state=$8
source "$(dirname "$0")/../support/x_session.sh"

start_site() {
    "$e2e_files" "https://127.0.0.1:$port" "$work/files"
    "$site" --port "$port" --state "$state" --pages "$work/files/$pages" "$@" >"$work/site.log" 2>&1 &
    site_pid=$!
    pids+=("$site_pid")
    eventually 10 grep -qx "ready https://127.0.0.1:$port" "$work/site.log" ||
        fail "the stand-in site did not start"
}

start_program() {
    launch_program "$program"
    expect_window "$main" "検索ツール" 360x240
}

# Visible 200 x 100 windows of the program: its progress windows.
progress_windows() {
    progress_windows_among --pid "$program_pid"
}

press_with() {
    # Under load the first keys can arrive before the entry has the focus, and be lost.
    xdotool windowfocus --sync "$main"
    xdotool mousemove --window "$main" 60 110 click 1
    sleep 0.3
    paste_keyword "$1"
    xdotool mousemove --window "$main" 20 140 click 1
}

# Keys only go to the window with the focus. A window manager gives it to each new window and
# back to the main window after its box; there is none here, so xdotool does that.

# Pastes keyword $1 into the focused entry, in place of what it holds, and presses keys $2...
type_and_press() {
    local keyword=$1
    shift
    paste_keyword "$keyword"
    xdotool key --clearmodifiers "$@"
}

dismiss_by_keyboard() {
    local box
    box=$(await_window 30 --onlyvisible --name "^$1\$") || fail "no box titled '$1'"
    xdotool windowfocus --sync "$box"
    xdotool key Return
    eventually 10 sh -c "! '$probe' shown $box" || fail "the box '$1' did not go on Enter"
    echo "box '$1' dismissed with Enter"
}

progress_window_count_is() {
    [ "$(progress_windows | wc -l)" -eq "$1" ]
}

line_count_is() {
    [ "$(grep -cxF "$1" "$3")" -eq "$2" ]
}

expect_progress_windows() {
    eventually 10 progress_window_count_is "$1" ||
        fail "expected $1 progress windows, saw $(progress_windows | wc -l)"
    for window in $(progress_windows); do expect_window "$window" "" 200x100; done
}

# The box's title from X; its message as the user can copy it: triple-click, Ctrl+C.
expect_box() {
    local title=$1 message=$2 box size
    box=$(await_window 20 --onlyvisible --name "^$title\$") ||
        fail "no box titled '$title'"
    size=$(xdotool getwindowgeometry "$box" | sed -n 's/^ *Geometry: //p')
    expect_window "$box" "$title" "$size"
    xdotool mousemove --window "$box" $((${size%x*} / 2)) 20 click --repeat 3 --delay 60 1
    xdotool key ctrl+c
    eventually 5 sh -c "'$probe' clipboard | grep -qxF '$message'" ||
        fail "box '$title' does not say '$message': $("$probe" clipboard)"
    echo "box '$title' says '$message'"
    dismissed_box=$box
}

dismiss_box() {
    xdotool windowfocus --sync "$dismissed_box"
    xdotool key Return
}

expect_exit_status_zero() {
    local status=0
    eventually 10 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "the program did not end"
    wait "$program_pid" || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# The result file of a keyword: the header, then the rows of the listed listings.
expect_result_file() {
    local keyword=$1 file expected
    shift
    file=$(ls "$work/run/Kobelin_${keyword}_"*.csv 2>/dev/null | head -n1 || true)
    [ -n "$file" ] || fail "no result file for '$keyword'"
    expected="$work/expected.csv"
    cp "$work/files/header.csv" "$expected"
    for i in "$@"; do
        printf 'ウィジェット %s,%s00,2000,%s,1日,https://auction.example/item/%s,seller%s,99.%s,本,,,https://img.example/%s.jpg\r\n' \
            "$i" "$i" "$i" "$i" "$i" "$i" "$i" >>"$expected"
    done
    cmp "$file" "$expected" || fail "result file for '$keyword' differs: $(cat -A "$file")"
}

expect_stdout_line() {
    grep -qxF "$1" "$work/stdout.log" || fail "standard output lacks '$1'"
}

start_display
# The site holds the last page a scenario's runs ask for until told (SIGUSR1), so the
# checks made while a run is going never race its waits.
case $scenario in
done) start_site --hold page2.html ;;
close) start_site --hold page3.html ;;
close-in-pause) start_site --busy page3.html ;;
*) start_site ;;
esac
start_program

case $scenario in
done)
    press_with "テスト 1"
    eventually 30 line_count_is "held /page2.html" 1 "$work/site.log" ||
        fail "the run did not ask for page 2"
    expect_progress_windows 1
    kill -USR1 "$site_pid"
    expect_box "完了" "抽出が完了しました。"
    [ "$(progress_windows | wc -l)" -eq 0 ] || fail "the progress window is still open"
    for line in "Keyword: テスト 1" "情報収集開始" "Page 1" "Page 2" "情報収集完了"; do
        expect_stdout_line "$line"
    done
    expect_result_file "テスト 1" 1 2 3
    "$probe" shown "$dismissed_box" || fail "the probe does not see the box on screen"
    dismiss_box
    # Until the box has gone, it blocks the main window, and a close would be ignored.
    eventually 10 sh -c "! '$probe' shown $dismissed_box" || fail "the box did not go"
    kill -0 "$program_pid" || fail "the program ended after a completion box"
    "$probe" close "$main"
    expect_exit_status_zero
    ;;
failed)
    press_with "壊れた"
    expect_box "エラー" "エラーが発生しました。"
    [ "$(progress_windows | wc -l)" -eq 0 ] || fail "the progress window is still open"
    sleep 0.5
    kill -0 "$program_pid" || fail "the program ended before the error box was dismissed"
    dismiss_box
    expect_exit_status_zero
    expect_stdout_line "Keyword: 壊れた"
    expect_result_file "壊れた"
    grep -q '^抽出に失敗しました: 1 ページ目 (https://.*): 1 件目の出品: 出品の div.Product__seller が見つかりません$' \
        "$work/stderr.log" || fail "standard error does not say why: $(cat "$work/stderr.log")"
    ;;
close)
    press_with "one"
    press_with "two"
    expect_progress_windows 2
    eventually 30 line_count_is "held /page3.html" 2 "$work/site.log" ||
        fail "the runs did not ask for page 3"
    # Both runs are now fetching page 3, never answered: page 2's rows are on disk.
    "$probe" close "$main"
    expect_exit_status_zero
    grep -q '情報収集完了' "$work/stdout.log" && fail "the program waited for a run to finish"
    for keyword in one two; do
        expect_stdout_line "Keyword: $keyword"
        expect_result_file "$keyword" 1 2 3
    done
    ;;
close-in-pause)
    press_with "pause"
    # Page 3 asks to be asked again in a minute, and the run now sleeps: closing must not wait.
    retry="3 ページ目 (https://127.0.0.1:$port/page3.html): サーバーが一時的に応答できません"
    retry+=" (HTTP 503)。60 秒後にもう一度取得します (2/3 回目)"
    eventually 30 grep -qxF "$retry" "$work/stderr.log" ||
        fail "the run did not pause to ask again: $(cat "$work/stderr.log")"
    "$probe" close "$main"
    expect_exit_status_zero
    line_count_is "busy /page3.html" 1 "$work/site.log" || fail "page 3 was asked for again"
    expect_result_file "pause" 1 2 3
    ;;
keyboard)
    # Pasted at once, no click: the entry has the focus when the window opens. Tab and Enter press the
    # button, which keeps the focus then; after the box, the next keyword goes to the entry again,
    # and Enter there starts its run.
    xdotool windowfocus --sync "$main"
    type_and_press "キー入力 1" Tab Return
    dismiss_by_keyboard "完了"
    xdotool windowfocus --sync "$main"
    type_and_press "二度目" Return
    dismiss_by_keyboard "完了"
    [ "$(grep -c '^Keyword: ' "$work/stdout.log")" -eq 2 ] ||
        fail "not two runs: $(grep '^Keyword: ' "$work/stdout.log")"
    for keyword in "キー入力 1" "二度目"; do
        expect_stdout_line "Keyword: $keyword"
        expect_result_file "$keyword" 1 2 3
    done
    "$probe" close "$main"
    expect_exit_status_zero
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"
