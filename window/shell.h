#pragma once

#include "extraction/run.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kobelin {

// One run from keyword to outcome on the calling worker thread; never throws. The finished
// program passes search; tests pass runs they drive themselves.
using RunFunction =
    std::function<void(const std::string& keyword, const OutcomeReceiver& receiver)>;

// The main window with its entry and start button, and the progress window and message box of
// every run. Lives, with its widgets, as long as the program.
class WindowShell : public QObject {
    Q_OBJECT

  public:
    explicit WindowShell(RunFunction run);

    QWidget& root() { return root_; }
    void show();

    // The button's action: opens the run's progress window and starts its detached worker.
    void start();

  signals:
    // The main window was closed, by the user or after a failed run's box: the program ends.
    void closed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* progressing();
    OutcomeReceiver receiver_for(QWidget* progress_window);
    void carry_out(Outcome outcome, const QPointer<QWidget>& progress_window);

    RunFunction run_;
    QWidget root_;
    QLabel* input_label_;
    QLineEdit* input_box_;
    QPushButton* button_;
};

}  // namespace kobelin
