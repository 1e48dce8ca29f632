// The window shell on its real widgets, with runs the test ends by hand.
#include "window/shell.h"
#include "tests/window/scripted_runs.h"

#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

using kobelin::Outcome;
using kobelin::WindowShell;
using kobelin::testing::ScriptedRuns;

namespace {

// Returns a fresh list, so callers may close boxes while they walk it. Hidden boxes that still
// exist are left out.
QList<QMessageBox*> visible_boxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            boxes.append(box);
        }
    }
    return boxes;
}

// Latin-1 characters as key presses; others as an input method commits them.
void type_text(QLineEdit& entry, const QString& text) {
    for (const QChar character : text) {
        // The split is at 0x80: "a" goes as a key press, while "é" (0xE9) and "日" go as commits.
        if (character.unicode() < 0x80) {
            QTest::keyClick(&entry, character.toLatin1());
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(character));
            QApplication::sendEvent(&entry, &event);
        }
    }
}

// A key held down: its press, the presses its repeat sends, its release.
void hold_key(QWidget& widget, Qt::Key key, int repeats) {
    // Qt marks the keypad's Enter with this modifier, which tells it from the main Return key.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    // With repeats = 3 this sends four presses: press 0 as a real one, presses 1 to 3 flagged as
    // auto-repeat.
    for (int press = 0; press <= repeats; ++press) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), press > 0);
        QApplication::sendEvent(&widget, &event);
    }
    // Qt buttons click when Space is released, not when it is pressed, so the Space case depends
    // on this event.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&widget, &release);
}

// A failed check returns from this helper only: the test is marked as failed, but its caller goes
// on with the next statement.
void verify_name(QObject* object, QAccessible::Role role, const QString& name) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

// Besides icon and texts, checks that OK is the sole button and that the box is window-modal to
// the main window. As in verify_name, a failure does not stop the caller.
void verify_box(QMessageBox* box, QMessageBox::Icon icon, const QString& title, const QString& text,
                QWidget& root) {
    QCOMPARE(box->icon(), icon);
    QCOMPARE(box->windowTitle(), title);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->buttons().size(), 1);
    QVERIFY(box->button(QMessageBox::Ok));
    QCOMPARE(box->parentWidget(), &root);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
}

// Standard error goes to a file from construction until text() or destruction.
class CapturedStandardError {
  public:
    // Members are initialised in declaration order, so saved_ holds a duplicate of the real
    // standard error before the body redirects it.
    CapturedStandardError() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
        // Anything buffered earlier must leave for the real standard error first, or it would land
        // in the captured text.
        std::fflush(stderr);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    // Restoring comes before closing the file; after text() the restore does nothing.
    ~CapturedStandardError() {
        restore();
        std::fclose(file_);
    }
    // A copy would restore and close the same descriptor and file a second time.
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // Ends the capture, then returns all of it. Restoring flushes first, so text still in the
    // stderr buffer is included.
    std::string text() {
        restore();
        return so_far();
    }

    // Reads without ending the capture, so a test can poll it. file_ and the redirected descriptor
    // share one file offset: rewinding moves it to the start, and reading through to the end puts
    // it back where the next message must be written.
    std::string so_far() {
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            all.append(buffer, n);
        return all;
    }

  private:
    // May be called twice, by text() and then by the destructor; a negative saved_ marks the work
    // as done.
    void restore() {
        if (saved_ < 0) return;
        // Flushed while the descriptor still points at the file, so the last captured text is not
        // sent to the real standard error.
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::FILE* file_;
    int saved_;
};

}  // namespace

// Qt Test calls init and cleanup around each test function, and around each row of those with a
// _data function, so tests share no widgets or runs. A test drives the real widgets by clicks and
// keys, then ends the runs through runs_ and watches windows and boxes change. Some tests build a
// shell of their own and leave shell_ idle.
class ShellTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void main_window_has_its_title_size_and_widgets_data();
    void main_window_has_its_title_size_and_widgets();
    void entry_is_forty_average_characters_wide();
    void start_runs_the_keyword_exactly_as_typed_data();
    void start_runs_the_keyword_exactly_as_typed();
    void progress_window_is_small_untitled_and_not_modal();
    void stopped_early_run_leaves_its_progress_window();
    void two_runs_each_close_their_own_window_and_show_their_own_box();
    void window_closed_by_hand_still_gets_its_box();
    void failed_run_closes_main_window_once_its_box_is_dismissed();
    void a_worker_that_cannot_start_is_a_run_stopped_early();
    void a_run_that_throws_is_reported_as_stopped_early();
    void without_libcurl_the_program_says_so_in_a_box_and_ends();

    void entry_has_the_focus_on_start_and_after_a_box();
    void tab_goes_from_the_entry_to_the_button_and_back();
    void one_press_of_a_key_starts_one_run_with_the_typed_keyword_data();
    void one_press_of_a_key_starts_one_run_with_the_typed_keyword();
    void the_enter_an_input_method_takes_starts_no_run();
    void screen_reader_names_the_main_window_widgets_data();
    void screen_reader_names_the_main_window_widgets();
    void screen_reader_names_progress_windows_and_boxes_by_their_texts();
    // That closing the main window ends the program at once, runs still going, is the
    // program's own doing (its entry), so the end-to-end test "close" tries it.

  private:
    QLineEdit& entry() { return *shell_->root().findChild<QLineEdit*>("input_box"); }
    QPushButton* button() { return shell_->root().findChild<QPushButton*>("button"); }
    // The count is what cleanup waits for. A test that starts a run on shell_ in another way has
    // to update presses_ itself.
    void press() {
        QTest::mouseClick(button(), Qt::LeftButton);
        ++presses_;
    }
    // Found by object name among the main window's descendants, so a window drops out of the list
    // once it is deleted, not when it is merely hidden.
    QList<QWidget*> progress_windows() {
        return shell_->root().findChildren<QWidget*>("progress_window");
    }
    void press_with(const QString& keyword);

    // Starts made on shell_ in the current test. Clicks on a test's own local shell are not
    // counted, since cleanup would wait for runs that runs_ never sees.
    std::size_t presses_ = 0;
    // Has to outlive shell_, whose run function holds a pointer to this object.
    std::unique_ptr<ScriptedRuns> runs_;
    std::unique_ptr<WindowShell> shell_;
};

void ShellTest::init() {
    presses_ = 0;
    // The runs come first because the shell is built from their function.
    runs_ = std::make_unique<ScriptedRuns>();
    shell_ = std::make_unique<WindowShell>(runs_->function());
    shell_->show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell_->root()));
}

void ShellTest::cleanup() {
    // Workers first: none may hand an outcome to a shell that is gone, nor start after the
    // runs are ended.
    QVERIFY(runs_->wait_started(presses_));
    // Returns only after each waiting worker has marked its run finished, which makes it possible
    // to destroy the shell next.
    runs_->finish_all();
    // Shell before runs, the reverse of init.
    shell_.reset();
    runs_.reset();
}

// The entry keeps its text after a start, so it is cleared first: without that, typing "second"
// after "first" would run "firstsecond".
void ShellTest::press_with(const QString& keyword) {
    entry().clear();
    type_text(entry(), keyword);
    press();
}

void ShellTest::main_window_has_its_title_size_and_widgets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("label") << "input_label"
                           << "キーワード" << QPoint(10, 70);
    QTest::newRow("entry") << "input_box"
                           << "" << QPoint(10, 100);
    QTest::newRow("button") << "button"
                            << "抽出開始" << QPoint(10, 130);
}

// Runs once per row: the checks on the main window repeat each time, and the row picks one of its
// three children.
void ShellTest::main_window_has_its_title_size_and_widgets() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, position);
    QWidget& root = shell_->root();
    QCOMPARE(root.objectName(), "root");
    QCOMPARE(root.windowTitle(), "検索ツール");
    QCOMPARE(root.size(), QSize(360, 240));
    // Progress windows are direct children of the main window too, so this count holds only while
    // no run has been started.
    QCOMPARE(root.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 3);

    auto* widget = root.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(widget);
    QCOMPARE(widget->pos(), position);
    // Label, entry and button each have a "text" property, so one line serves all three without
    // casts.
    QCOMPARE(widget->property("text").toString(), text);
    // The entry is left out because its width is set in characters;
    // entry_is_forty_average_characters_wide checks that.
    if (name != "input_box") QCOMPARE(widget->size(), widget->sizeHint());
    QVERIFY(widget->isVisible());
}

// Works inward from the widget to the space left for text: the style's contents rectangle, less
// the text margins, less the line edit's own inner margin. With an average character 8 pixels
// wide, text_area must be 324 wide: 40 * 8 + 4.
void ShellTest::entry_is_forty_average_characters_wide() {
    QLineEdit& box = entry();
    QStyleOptionFrame option;
    option.initFrom(&box);
    // initFrom does not fill in the frame's width, and the style needs it to work out the contents
    // rectangle.
    option.lineWidth = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &box);
    const QRect text_area = box.style()
                                ->subElementRect(QStyle::SE_LineEditContents, &option, &box)
                                .marginsRemoved(box.textMargins());
    // QLineEdit keeps 2 pixels free on the left and on the right inside its contents rectangle.
    const int line_edit_margins = 2 * 2;
    QCOMPARE(text_area.width() - line_edit_margins, 40 * box.fontMetrics().averageCharWidth());
}

void ShellTest::start_runs_the_keyword_exactly_as_typed_data() {
    QTest::addColumn<QString>("keyword");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces kept at both ends") << "  two  words ";
    QTest::newRow("japanese and symbols") << "日本語 & #1/2";
}

void ShellTest::start_runs_the_keyword_exactly_as_typed() {
    QFETCH(QString, keyword);
    press_with(keyword);
    // The run is recorded by its worker, so keyword(0) may still be empty right after the click.
    QVERIFY(runs_->wait_started(1));
    // Compared as UTF-8 bytes, the form in which the run receives it.
    QCOMPARE(runs_->keyword(0), keyword.toStdString());
    QCOMPARE(entry().text(), keyword);
}

void ShellTest::progress_window_is_small_untitled_and_not_modal() {
    press();
    // Checked without waiting: the window has to be there as soon as the click returns.
    QCOMPARE(progress_windows().size(), 1);
    QWidget* window = progress_windows().front();
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    // The window is top-level and yet has the main window as its parent, which is also how
    // progress_windows finds it.
    QCOMPARE(window->parentWidget(), &shell_->root());
    QCOMPARE(window->windowTitle(), "");
    QCOMPARE(window->size(), QSize(200, 100));
    QCOMPARE(window->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(shell_->root().findChild<QPushButton*>("button")->isEnabled());

    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 1);
    QLabel* label = labels.front();
    QCOMPARE(label->text(), "抽出中...");
    QCOMPARE(label->size(), label->sizeHint());
    QCOMPARE(label->y(), 0);
    // One pixel of slack allows either rounding: a label 61 wide gives (200 - 61) / 2 = 69 here,
    // and 70 passes too.
    QVERIFY(qAbs(label->x() - (200 - label->width()) / 2) <= 1);
}

void ShellTest::stopped_early_run_leaves_its_progress_window() {
    press_with("k");
    QVERIFY(runs_->wait_started(1));
    runs_->finish("k", std::nullopt);
    // A box that must not appear cannot be waited for, so the event loop gets 100 ms in which a
    // wrong one would show.
    QTest::qWait(100);
    QCOMPARE(progress_windows().size(), 1);
    QVERIFY(progress_windows().front()->isVisible());
    QVERIFY(visible_boxes().isEmpty());
}

// Ends the later run first, so that a shell which closed windows in order of starting, not by run,
// would fail.
void ShellTest::two_runs_each_close_their_own_window_and_show_their_own_box() {
    press_with("first");
    press_with("second");
    QVERIFY(runs_->wait_started(2));
    const QList<QWidget*> windows = progress_windows();
    QCOMPARE(windows.size(), 2);
    // Relies on children being listed in the order they were created. A QPointer turns null when
    // its widget is deleted, which is how the test sees that a window is gone.
    const QPointer<QWidget> first = windows[0];
    const QPointer<QWidget> second = windows[1];

    runs_->finish("second", Outcome::done);
    // finish returns when the worker is done, but the widgets change on this thread, so the check
    // is retried while events are processed.
    QTRY_VERIFY(!second);
    QVERIFY(first && first->isVisible());
    // Not retried: by the time the window is gone, its box has to be up already.
    QCOMPARE(visible_boxes().size(), 1);

    runs_->finish("first", Outcome::done);
    QTRY_VERIFY(!first);
    QTRY_COMPARE(visible_boxes().size(), 2);
    for (QMessageBox* box : visible_boxes()) {
        verify_box(box, QMessageBox::Information, "完了", "抽出が完了しました。", shell_->root());
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }
    QTRY_VERIFY(visible_boxes().isEmpty());
    // A run that is done leaves the main window open, unlike a failed one.
    QVERIFY(shell_->root().isVisible());
}

void ShellTest::window_closed_by_hand_still_gets_its_box() {
    press_with("k");
    QVERIFY(runs_->wait_started(1));
    const QPointer<QWidget> window = progress_windows().front();
    window->close();
    // Waits for deletion, not just hiding, so that the outcome arrives when the run no longer has
    // a window to close.
    QTRY_VERIFY(!window);

    runs_->finish("k", Outcome::done);
    QTRY_COMPARE(visible_boxes().size(), 1);
    verify_box(visible_boxes().front(), QMessageBox::Information, "完了", "抽出が完了しました。",
               shell_->root());
}

void ShellTest::failed_run_closes_main_window_once_its_box_is_dismissed() {
    // Counts emissions of closed, which must stay at 0 while the box is up and reach exactly 1
    // afterwards.
    QSignalSpy closed(shell_.get(), &WindowShell::closed);
    press_with("k");
    QVERIFY(runs_->wait_started(1));
    const QPointer<QWidget> window = progress_windows().front();

    runs_->finish("k", Outcome::failed);
    QTRY_VERIFY(!window);
    QTRY_COMPARE(visible_boxes().size(), 1);
    QMessageBox* box = visible_boxes().front();
    verify_box(box, QMessageBox::Critical, "エラー", "エラーが発生しました。", shell_->root());
    // Gives a main window that closes too early the time to do so before the next two checks.
    QTest::qWait(50);
    QVERIFY(shell_->root().isVisible());
    QCOMPARE(closed.size(), 0);

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!shell_->root().isVisible());
    QCOMPARE(closed.size(), 1);
}

// The shell's second argument starts the worker; here it throws as a failed thread start would.
// The run function is real but must never be called.
void ShellTest::a_worker_that_cannot_start_is_a_run_stopped_early() {
    const std::error_code no_thread =
        std::make_error_code(std::errc::resource_unavailable_try_again);
    WindowShell shell(runs_->function(),
                      [no_thread](std::function<void()>) { throw std::system_error(no_thread); });
    shell.show();
    // Capturing begins before the click, and the text is read right after it, so the message has
    // to be written during the click itself.
    CapturedStandardError errors;
    QTest::mouseClick(shell.root().findChild<QPushButton*>("button"), Qt::LeftButton);
    const std::string text = errors.text();

    QCOMPARE(text,
             "抽出を中止しました: 作業スレッドを開始できません: " + no_thread.message() + "\n");
    const QList<QWidget*> windows = shell.root().findChildren<QWidget*>("progress_window");
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.front()->isVisible());
    QTest::qWait(100);
    QVERIFY(visible_boxes().isEmpty());
    QVERIFY(shell.root().isVisible());
    QVERIFY(!runs_->keyword(0));  // no run began
}

// Runs never throw; one that does anyway must not end the program, and is reported as runs are.
void ShellTest::a_run_that_throws_is_reported_as_stopped_early() {
    // Throws without calling the receiver, so no outcome ever reaches the shell.
    WindowShell shell([](const std::string&, const kobelin::OutcomeReceiver&) {
        throw std::runtime_error("a broken promise");
    });
    shell.show();
    CapturedStandardError errors;
    QTest::mouseClick(shell.root().findChild<QPushButton*>("button"), Qt::LeftButton);
    // The message comes from the worker, so it is polled for. The newline shows that the line is
    // complete before it is compared.
    QTRY_VERIFY(errors.so_far().find('\n') != std::string::npos);

    QCOMPARE(errors.text(), std::string("抽出を中止しました: a broken promise\n"));
    QCOMPARE(shell.root().findChildren<QWidget*>("progress_window").size(), 1);
    QVERIFY(visible_boxes().isEmpty());
}

// refuse_to_start returns only after its box is dismissed, so the click has to come from a timer
// that fires while the call is still running.
void ShellTest::without_libcurl_the_program_says_so_in_a_box_and_ends() {
    const std::string cause =
        "HTTP クライアント (libcurl) を初期化できません: Failed initialization";
    QString shown;
    QTimer dismisser;
    connect(&dismisser, &QTimer::timeout, [&] {
        for (QMessageBox* box : visible_boxes()) {
            // The box is known by its object name, so any other visible box is left alone.
            if (box->objectName() != "start_error_box") continue;
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->windowTitle(), "エラー");
            shown = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    // Keeps firing every 20 ms, since the box may not be visible yet at the first tick.
    dismisser.start(20);
    CapturedStandardError errors;
    const int status = kobelin::refuse_to_start(cause);

    // The returned value is 1, and the same cause must reach both the box and standard error,
    // where a newline ends it.
    QCOMPARE(status, 1);
    QCOMPARE(shown, QString::fromStdString("起動できません: " + cause));
    QCOMPARE(errors.text(), "起動できません: " + cause + "\n");
}

void ShellTest::entry_has_the_focus_on_start_and_after_a_box() {
    QVERIFY(QTest::qWaitForWindowActive(&shell_->root()));
    QCOMPARE(QApplication::focusWidget(), &entry());

    press();  // the mouse gives the button the focus
    // Asks the main window for its own focus widget, which it remembers even when the progress
    // window has become the active one.
    QCOMPARE(shell_->root().focusWidget(), button());
    QVERIFY(runs_->wait_started(1));
    // Nothing was typed, so the run's keyword is the empty string.
    runs_->finish("", Outcome::done);
    QTRY_COMPARE(visible_boxes().size(), 1);
    QMessageBox* box = visible_boxes().front();
    // The key is sent only once the box is active, as it would be for a user at the keyboard.
    QTRY_COMPARE(QApplication::activeWindow(), box);
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(visible_boxes().isEmpty());
    // The system gives the box's owner the keyboard back; the test platform leaves that to us.
    shell_->root().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell_->root()));
    QCOMPARE(QApplication::focusWidget(), &entry());
}

// The entry and the button are the only stops, so a second Tab wraps round to the entry, and
// Shift+Tab from there goes back to the button.
void ShellTest::tab_goes_from_the_entry_to_the_button_and_back() {
    QVERIFY(QTest::qWaitForWindowActive(&shell_->root()));
    QTest::keyClick(&entry(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button());
    QTest::keyClick(button(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &entry());
    QTest::keyClick(&entry(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), button());
    // Moving the focus alone must not start a run.
    QVERIFY(progress_windows().isEmpty());
}

void ShellTest::one_press_of_a_key_starts_one_run_with_the_typed_keyword_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Return in the entry") << "input_box" << Qt::Key_Return;
    QTest::newRow("keypad Enter in the entry") << "input_box" << Qt::Key_Enter;
    QTest::newRow("Return on the button") << "button" << Qt::Key_Return;
    QTest::newRow("keypad Enter on the button") << "button" << Qt::Key_Enter;
    QTest::newRow("Space on the button") << "button" << Qt::Key_Space;
}

// Held a moment, as a key often is: its repeats start no more runs.
void ShellTest::one_press_of_a_key_starts_one_run_with_the_typed_keyword() {
    QFETCH(QString, widget);
    QFETCH(Qt::Key, key);
    QVERIFY(QTest::qWaitForWindowActive(&shell_->root()));
    // Takes both paths of type_text, and has outer spaces and an ampersand that must arrive
    // unchanged.
    const QString keyword = " 日本語 & key ";
    type_text(entry(), keyword);
    if (widget == "button") QTest::keyClick(&entry(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    // hold_key sends its events straight to the widget it is given, so this makes sure that the
    // widget really holds the focus.
    QCOMPARE(focused->objectName(), widget);

    hold_key(*focused, key, 3);
    presses_ = progress_windows().size();  // each start, for the clean-up to wait for its run
    // Compared after presses_ is set, so that if a held key did start four runs, cleanup would
    // still wait for all four.
    QCOMPARE(presses_, 1u);
    QVERIFY(runs_->wait_started(1));
    QCOMPARE(runs_->keyword(0), keyword.toStdString());
    QCOMPARE(entry().text(), keyword);
}

// An input method shows the conversion it is composing, and commits it on the user's Enter,
// which it keeps: the Enter that follows is the user's next, and starts the run.
void ShellTest::the_enter_an_input_method_takes_starts_no_run() {
    // Text still being composed, with nothing committed yet.
    QInputMethodEvent composing(QStringLiteral("けんさく"), {});
    QApplication::sendEvent(&entry(), &composing);
    QInputMethodEvent committing;
    committing.setCommitString(QStringLiteral("検索"));
    // The commit replaces the composed text, so the entry holds just "検索", without the kana before
    // it.
    QApplication::sendEvent(&entry(), &committing);
    QCOMPARE(entry().text(), "検索");
    QTest::qWait(50);
    QVERIFY(progress_windows().isEmpty());

    QTest::keyClick(&entry(), Qt::Key_Return);
    QCOMPARE(progress_windows().size(), 1);
    ++presses_;
    QVERIFY(runs_->wait_started(1));
    QCOMPARE(runs_->keyword(0), std::string("検索"));
}

void ShellTest::screen_reader_names_the_main_window_widgets_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("window") << "root" << QAccessible::Client << "検索ツール";
    QTest::newRow("label") << "input_label" << QAccessible::StaticText << "キーワード";
    // The expected name is the label's text, though the entry itself is empty at the start.
    QTest::newRow("entry, by its label")
        << "input_box" << QAccessible::EditableText << "キーワード";
    QTest::newRow("button") << "button" << QAccessible::PushButton << "抽出開始";
}

void ShellTest::screen_reader_names_the_main_window_widgets() {
    QFETCH(QString, widget);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    type_text(entry(), "abc");  // what is typed is the entry's value, not its name
    QWidget& root = shell_->root();
    // findChild searches descendants only, so the main window itself has to be picked separately.
    verify_name(widget == "root" ? &root : root.findChild<QWidget*>(widget), role, name);
    QCOMPARE(QAccessible::queryAccessibleInterface(&entry())->text(QAccessible::Value), "abc");
}

// The progress windows have no title, so their name must come from the text they show. For boxes
// the name is the title and the value is the message.
void ShellTest::screen_reader_names_progress_windows_and_boxes_by_their_texts() {
    press_with("first");
    press_with("second");
    QVERIFY(runs_->wait_started(2));
    QCOMPARE(progress_windows().size(), 2);
    for (QWidget* window : progress_windows()) {
        verify_name(window, QAccessible::Client, "抽出中...");
        QCOMPARE(window->windowTitle(), "");
    }

    runs_->finish("first", Outcome::done);
    // A failed run closes the main window only after its box is dismissed. Neither box is
    // dismissed here, so both stay up to be read.
    runs_->finish("second", Outcome::failed);
    QTRY_COMPARE(visible_boxes().size(), 2);
    for (QMessageBox* box : visible_boxes()) {
        // The object name tells the boxes apart, so the order in which they are listed does not
        // matter.
        const bool done = box->objectName() == "done_box";
        verify_name(box, QAccessible::AlertMessage, done ? "完了" : "エラー");
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Value),
                 done ? "抽出が完了しました。" : "エラーが発生しました。");
    }
}

// Supplies main with a QApplication, which the widgets need. The .moc include that follows is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(ShellTest)
#include "shell_test.moc"
