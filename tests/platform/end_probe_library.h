#pragma once

namespace kobelin::harness {

// Starts a thread that takes the library's lock and keeps it: from then on, the library's
// clean-up (its static destructor, run when the library is unloaded) would wait for it forever.
void hold_the_library_lock();

}  // namespace kobelin::harness
