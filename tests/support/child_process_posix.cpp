#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace kobelin::support {

const int killed_status = 128 + SIGKILL;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           ChildOutput output, const std::string& error_file) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int pipe_ends[2] = {-1, -1};
    if (output == ChildOutput::broken_pipe && ::pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output == ChildOutput::dropped) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else if (output == ChildOutput::closed) {
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
    } else {
        ::close(pipe_ends[0]);  // before the child starts: no reader ever
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    if (!error_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // As a program started from a shell: SIGPIPE as the system sets it, whatever the test's is.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int error =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    if (error != 0) throw std::runtime_error("cannot start " + program);
    id_ = child;
}

ChildProcess::~ChildProcess() {
    if (waited_) return;
    kill();
    wait();
}

void ChildProcess::kill() { ::kill(static_cast<pid_t>(id_), SIGKILL); }

// The exit status, or 128 + the number of the signal that ended it.
int ChildProcess::wait() {
    if (waited_) return status_;
    int status = 0;
    while (::waitpid(static_cast<pid_t>(id_), &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    waited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

}  // namespace kobelin::support
