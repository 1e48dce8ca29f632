#include "tests/extraction/run_harness.h"

#include "extraction/csv.h"

#include "tests/support/loopback_socket.h"
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kobelin::harness {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string bom_and_header(file_header);

const std::chrono::system_clock::time_point fixed_time =
    std::chrono::system_clock::from_time_t(1700000000);

std::string result_name(const std::string& safe_keyword) {
    return "Kobelin_" + safe_keyword + "_2023-11-14 22-13-20.csv";
}

const support::TestCertificates& certificates() {
    static const support::TempFolder folder("kobelin-certificates");
    static const support::TestCertificates set = support::make_test_certificates(folder.path());
    return set;
}

FetchSettings short_timeouts() {
    FetchSettings settings;
    settings.ca_bundle = certificates().ca_file.string();
    // Long enough for a handshake, or a first byte, on a loaded machine under a sanitizer; the
    // silent-server and stall tests wait this long.
    settings.connect_timeout = 3s;
    settings.stall_timeout = 3s;
    settings.total_timeout = 10s;
    return settings;
}

RunEnvironment recording_environment(const std::string& origin, const fs::path& folder,
                                     RunRecord& record) {
    RunEnvironment env;
    env.origin = origin;
    env.fetch = short_timeouts();
    env.sleep = [&record](std::chrono::seconds wait) {
        record.waits.push_back(static_cast<int>(wait.count()));
    };
    env.now = [] { return fixed_time; };
    env.folder = folder;
    env.print = [&record](std::string_view line) { record.lines.emplace_back(line); };
    env.report_error = [&record](std::string_view line) { record.errors.emplace_back(line); };
    return env;
}

void run(const std::string& keyword, const RunEnvironment& env, RunRecord& record) {
    search(
        keyword, [&record](Outcome outcome) { record.outcomes.push_back(outcome); }, env);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
}

std::string expected_file(const std::vector<PageRows>& pages) {
    std::string bytes = bom_and_header;
    for (const PageRows& page : pages) {
        for (int i = 1; i <= page.count; ++i)
            bytes += support::numbered_row(page.prefix, i) + "\r\n";
    }
    return bytes;
}

std::string page_html(const std::string& prefix, int count,
                      const std::vector<site::PagerLink>& pager) {
    return site::result_page_html(support::numbered_listings(prefix, count), pager);
}

// Bound, never listening, and closed again: nothing answers there.
int closed_port() {
    return support::LoopbackSocket(support::LoopbackSocket::Mode::bound_only).port();
}

int start_child(const std::string& program, const std::vector<std::string>& arguments,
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
    return child;
}

int wait_for(int child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace kobelin::harness
