// Preconditions that hold in every build: a caller that breaks one gets a
// message and an abort, never a finder or reader that reads out of bounds.
// Unlike assert(), NDEBUG does not remove them, and a distributor's flags
// may define it.  Each is checked where an object is made, never in a loop.
#ifndef NUIT_CONTRACT_H
#define NUIT_CONTRACT_H

namespace nuit {

// Writes "nuit: precondition failed: WHAT" to standard error and aborts.
[[noreturn]] void contract_failed(const char *what);

inline void require(bool holds, const char *what)
{
    if (!holds)
        contract_failed(what);
}

} // namespace nuit

#endif
