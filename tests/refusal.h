// What a death test expects of a refused precondition: the whole line that
// the contract writes, nothing before it, and nothing after it but the line
// an emulator adds about the signal (qemu-user's "qemu: uncaught target
// signal 6").  The signal itself is the test's to check (SIGABRT).
#ifndef NUIT_TESTS_REFUSAL_H
#define NUIT_TESTS_REFUSAL_H

#include <string>

inline std::string refusal_line(const std::string &what_pattern)
{
    return "^nuit: precondition failed: " + what_pattern + "\n(qemu: [^\n]*\n)?$";
}

#endif
