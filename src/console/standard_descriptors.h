// The standard descriptors a program may have been started without.
#pragma once

namespace zephran::console {

// Standard input, output and error that are closed at the start are opened
// on the null device, so that no file the program opens takes their
// numbers; a closed standard input is then an input at its end. Called
// first thing, before anything is opened.
void open_missing_standard_descriptors() noexcept;

}  // namespace zephran::console
