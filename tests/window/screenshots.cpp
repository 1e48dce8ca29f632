// kobelin_screenshots FOLDER: shows the main window, a progress window and both boxes on the
// current X display, with runs that end as told, and saves what X shows of each as a PNG.
#include "window/shell.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace {

void settle() {
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window's area of the screen, as the X server holds it.
void save(QWidget& window, const QString& file) {
    settle();
    const QRect area = window.geometry();
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(file)) {
        std::fprintf(stderr, "kobelin_screenshots: cannot write %s\n", qPrintable(file));
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(file));
}

QWidget* shown_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) return widget;
    }
    std::fprintf(stderr, "kobelin_screenshots: no box appeared\n");
    std::exit(1);
}

// Runs that end with the outcome the next call of release gives.
class HeldRuns {
  public:
    kobelin::RunFunction function() {
        return [this](const std::string&, const kobelin::OutcomeReceiver& receiver) {
            std::future<kobelin::Outcome> ending;
            {
                const std::lock_guard lock(mutex_);
                ending = endings_.emplace_back().get_future();
            }
            receiver(ending.get());
        };
    }
    void release(kobelin::Outcome outcome) {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (released_ < endings_.size()) return endings_[released_++].set_value(outcome);
            }
            settle();
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::promise<kobelin::Outcome>> endings_;
    std::size_t released_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QDir folder(argc > 1 ? argv[1] : ".");
    static HeldRuns runs;  // outlives the workers: the program ends by quick_exit
    static kobelin::WindowShell shell(runs.function());
    shell.show();
    shell.root().findChild<QLineEdit*>("input_box")->setText(QStringLiteral("テスト 抽出"));
    save(shell.root(), folder.filePath("main-window.png"));

    shell.start();
    settle();
    save(*shell.root().findChild<QWidget*>("progress_window"),
         folder.filePath("progress-window.png"));

    runs.release(kobelin::Outcome::done);
    settle();
    QWidget* done_box = shown_box();
    save(*done_box, folder.filePath("done-box.png"));
    done_box->close();

    shell.start();
    runs.release(kobelin::Outcome::failed);
    settle();
    save(*shown_box(), folder.filePath("error-box.png"));
    std::fflush(stdout);
    std::quick_exit(0);
}
