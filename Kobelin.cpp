// The program's entry: the window shell over the production run.
#include "extraction/production.h"
#include "extraction/run.h"
#include "window/shell.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
    kobelin::initialise_libraries();
#ifdef _WIN32
    // Progress lines are UTF-8; a console shows them as such only in its UTF-8 code page.
    SetConsoleOutputCP(CP_UTF8);
#else
    // A progress line written to a closed pipe must not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
#endif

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
    // (_Exit rather than quick_exit: the same with no at_quick_exit handlers, and MinGW's C
    // library lacks quick_exit.)
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
