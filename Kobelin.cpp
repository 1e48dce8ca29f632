// The program's entry: the window shell over the production run.
#include "extraction/run.h"
#include "window/shell.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    kobelin::initialise_libraries();
    // A progress line written to a closed pipe must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    kobelin::WindowShell shell(
        [](const std::string& keyword, const kobelin::OutcomeReceiver& receiver) {
            kobelin::search(keyword, receiver);
        });
    QObject::connect(&shell, &kobelin::WindowShell::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    shell.show();
    const int status = app.exec();

    // Workers may still be running: they must neither delay the end nor meet objects that
    // destructors have torn down (the application, Qt's and the libraries' statics). So no
    // destructor runs at all; progress lines are flushed as they are printed and result files
    // are closed after every write, so nothing already written is lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}
