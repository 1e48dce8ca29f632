// The program's entry: the window shell over the production run.
#include "extraction/production.h"
#include "extraction/run.h"
#include "platform/process_end.h"
#include "platform/standard_streams.h"
#include "window/plugin_folder.h"
#include "window/shell.h"

#include <QApplication>

#include <exception>
#include <string>

int main(int argc, char* argv[]) {
    kobelin::prepare_standard_streams();
    std::string no_libraries;
    try {
        kobelin::initialise_libraries();
    } catch (const std::exception& error) {
        no_libraries = error.what();
    }

    kobelin::keep_plugins_to_program_folder();
    QApplication app(argc, argv);
    if (!no_libraries.empty()) return kobelin::refuse_to_start(no_libraries);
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
    // destructors have torn down (the application, Qt's and the libraries' statics). So the
    // process ends here, workers and all, and no destructor, exit handler or library clean-up
    // runs (on Windows not even the DLLs' detach code, which could wait for a lock a stopped
    // worker held). Nothing already written is lost: progress lines are flushed as they are
    // printed, and result files are closed after every write.
    kobelin::end_at_once(status);
}
