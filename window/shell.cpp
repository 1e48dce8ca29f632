#include "window/shell.h"

#include "window/native_title.h"

#include "extraction/progress.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <string>
#include <thread>

namespace kobelin {
namespace {

constexpr int entry_characters = 40;
// QLineEdit keeps this many pixels between its frame and its text on either side.
constexpr int entry_text_margin = 2;

// The width that gives the entry's text area room for `characters` average characters of its
// font, with the style's frame around it.
int entry_width(const QLineEdit& entry, int characters) {
    QStyleOptionFrame option;
    option.initFrom(&entry);
    option.lineWidth = entry.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &entry);
    const QMargins margins = entry.textMargins();
    const int text_width = characters * entry.fontMetrics().averageCharWidth() +
                           2 * entry_text_margin + margins.left() + margins.right();
    const QSize text_size(text_width, entry.sizeHint().height());
    return entry.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text_size, &entry).width();
}

template <typename Widget>
Widget* placed(Widget* widget, const char* name, int x, int y) {
    widget->setObjectName(name);
    widget->adjustSize();
    widget->move(x, y);
    return widget;
}

// The worker's top-level function. A run reports its own failures and never throws; this only
// keeps an exception that breaks that promise from ending the program (as one escaping a
// std::thread would), and reports it as every run's end is reported.
void run_detached(const RunFunction& run, const std::string& keyword,
                  const OutcomeReceiver& receiver) {
    try {
        run(keyword, receiver);
    } catch (const std::exception& error) {
        print_line(stderr, std::string("抽出を中止しました: ") + error.what());
    } catch (...) {
        print_line(stderr, "抽出を中止しました: 不明なエラー");
    }
}

bool is_enter_press(const QEvent& event) {
    if (event.type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent&>(event).key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QMessageBox* outcome_box(Outcome outcome, QWidget& parent) {
    const bool done = outcome == Outcome::done;
    auto* box = new QMessageBox(
        done ? QMessageBox::Information : QMessageBox::Critical, QString(),
        done ? QStringLiteral("抽出が完了しました。") : QStringLiteral("エラーが発生しました。"),
        QMessageBox::Ok, &parent);
    box->setObjectName(done ? "done_box" : "error_box");
    // Copyable, as the desktop's own message boxes are.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(done ? QStringLiteral("完了") : QStringLiteral("エラー"));
    box->setWindowModality(Qt::WindowModal);
    return box;
}

}  // namespace

// What the GUI thread keeps of one run: its progress window, guarded, as the user may close
// it first. The worker holds only a plain pointer to this, never the guarded pointer itself,
// and the shell, not the window, owns it: a window closed by hand keeps its run's box.
struct RunHandle : QObject {
    using QObject::QObject;
    QPointer<QWidget> progress_window;
};

void start_detached_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

int refuse_to_start(const std::string& description) {
    const std::string line = "起動できません: " + description;
    print_line(stderr, line);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), QString::fromStdString(line),
                    QMessageBox::Ok);
    box.setObjectName("start_error_box");
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    return 1;
}

WindowShell::WindowShell(RunFunction run, ThreadStarter start_thread)
    : run_(std::move(run)),
      start_thread_(std::move(start_thread)),
      input_label_(placed(new QLabel(QStringLiteral("キーワード"), &root_), "input_label", 10, 70)),
      input_box_(placed(new QLineEdit(&root_), "input_box", 10, 100)),
      button_(placed(new QPushButton(QStringLiteral("抽出開始"), &root_), "button", 10, 130)) {
    root_.setObjectName("root");
    root_.resize(360, 240);
    root_.setWindowTitle(QStringLiteral("検索ツール"));
    input_box_->resize(entry_width(*input_box_, entry_characters), input_box_->height());
    // What a screen reader names the entry by. The text has no mnemonic: nothing shows it.
    input_label_->setBuddy(input_box_);
    QWidget::setTabOrder(input_box_, button_);
    input_box_->setFocus();
    connect(button_, &QPushButton::clicked, this, &WindowShell::start);
    root_.installEventFilter(this);
    input_box_->installEventFilter(this);
    button_->installEventFilter(this);
}

void WindowShell::start() {
    QWidget* progress_window = progressing();
    std::string keyword = input_box_->text().toStdString();
    auto* run = new RunHandle(this);
    run->progress_window = progress_window;
    try {
        start_thread_(
            [run_function = run_, keyword = std::move(keyword), receiver = receiver_for(run)] {
                run_detached(run_function, keyword, receiver);
            });
    } catch (const std::exception& error) {
        delete run;
        print_line(stderr, std::string("抽出を中止しました: 作業スレッドを開始できません: ") +
                               error.what());
    }
}

void WindowShell::show() { show_with_exact_title(root_); }

// Enter in the entry starts a run, and on the focused button presses it: Qt does the latter only
// for a dialog's buttons, and its way (auto-default) makes the button larger in some styles. An
// Enter that an input method takes to commit a conversion never gets here. A held key's repeats
// start nothing, as a held Space presses the button once.
bool WindowShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &root_ && event->type() == QEvent::Close) emit closed();
    if ((watched == input_box_ || watched == button_) && is_enter_press(*event)) {
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) button_->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QWidget* WindowShell::progressing() {
    auto* window = new QWidget(&root_, Qt::Window);
    window->setObjectName("progress_window");
    window->setAttribute(Qt::WA_DeleteOnClose);
    const QString text = QStringLiteral("抽出中...");
    // Its title is empty, which a screen reader would read as a window without a name.
    window->setAccessibleName(text);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text, window), 0, Qt::AlignTop | Qt::AlignHCenter);
    window->resize(200, 100);
    show_with_exact_title(*window);
    return window;
}

// Called on the worker thread, exactly once per run that reaches its outcome.
OutcomeReceiver WindowShell::receiver_for(RunHandle* run) {
    return [this, run](Outcome outcome) {
        QMetaObject::invokeMethod(
            run,
            [this, run, outcome] {
                carry_out(outcome, run->progress_window);
                run->deleteLater();
            },
            Qt::QueuedConnection);
    };
}

void WindowShell::carry_out(Outcome outcome, const QPointer<QWidget>& progress_window) {
    if (progress_window) progress_window->close();
    QMessageBox* box = outcome_box(outcome, root_);
    // The keyboard comes back to the entry, wherever it was before the box, for the next keyword.
    connect(box, &QDialog::finished, input_box_, qOverload<>(&QWidget::setFocus));
    if (outcome == Outcome::failed) connect(box, &QDialog::finished, &root_, &QWidget::close);
    show_with_exact_title(*box);
}

}  // namespace kobelin
