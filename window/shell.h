#pragma once

#include "extraction/run_outcome.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobelin {

// Starts a detached thread that executes the work; throws std::system_error when it cannot.
using ThreadStarter = std::function<void(std::function<void()> work)>;
void start_detached_thread(std::function<void()> work);

// What the program does when libcurl cannot be initialised: says so, on standard error and in
// an error box, and gives the exit status. No window that could start a run is shown.
int refuse_to_start(const std::string& description);

struct RunHandle;

// The main window with its entry and start button, and the progress window and message box of
// every run. Lives, with its widgets, as long as the program.
class WindowShell : public QObject {
    Q_OBJECT

  public:
    explicit WindowShell(RunFunction run, ThreadStarter start_thread = start_detached_thread);

    QWidget& root() { return root_; }
    void show();

    // The button's action, and Enter's in the entry: opens the run's progress window and starts
    // its detached worker. A worker that cannot be started is a run stopped early: its cause on
    // standard error, its progress window left open.
    void start();

  signals:
    // The main window was closed, by the user or after a failed run's box: the program ends.
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* progressing();
    OutcomeReceiver receiver_for(RunHandle* run);
    void carry_out(Outcome outcome, const QPointer<QWidget>& progress_window);

    RunFunction run_;
    ThreadStarter start_thread_;
    QWidget root_;
    QLabel* input_label_;
    QLineEdit* input_box_;
    QPushButton* button_;
};

}  // namespace kobelin
