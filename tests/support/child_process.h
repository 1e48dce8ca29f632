#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobelin::support {

// What a child's standard output is: the null device, none at all (closed, or a window
// program's missing handle), or a pipe whose reader is gone.
enum class ChildOutput { dropped, closed, broken_pipe };

// A program started in a process of its own (kobelin_run_once), ended and waited for at the
// latest when its owner goes. Its standard error goes to `error_file` when one is named, else
// where the test's goes.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 ChildOutput output = ChildOutput::dropped, const std::string& error_file = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ends the process at once, with no chance to clean up: as a power cut or a task manager.
    void kill();
    // Its exit status; after kill, killed_status.
    int wait();

  private:
    std::intptr_t id_ = -1;  // the process id, or on Windows the process handle
    bool waited_ = false;
    int status_ = -1;
};

// What wait gives for a process that kill ended.
extern const int killed_status;

}  // namespace kobelin::support
