// kobelin_end_probe STATUS: ends with end_at_once(STATUS) while a worker holds the lock that a
// shared library's clean-up takes, with a line still in standard error's buffer and clean-up
// of its own pending. Whatever clean-up runs says so on standard error. Test-only.
#include "platform/process_end.h"
#include "platform/standard_streams.h"
#include "tests/platform/end_probe_library.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct OwnCleanUp {
    ~OwnCleanUp() { std::fputs("the program's static destructor ran\n", stderr); }
} own_clean_up;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    kobelin::prepare_standard_streams();            // as the program does
    std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);  // so that only the end's flush writes it
    std::atexit([] { std::fputs("an exit handler ran\n", stderr); });
    kobelin::harness::hold_the_library_lock();
    std::fputs("written before the end\n", stderr);
    kobelin::end_at_once(std::stoi(argv[1]));
}
