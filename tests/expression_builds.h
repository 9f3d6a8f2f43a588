// The builds of the program around other expressions than "nuit", made by
// tests/CMakeLists.txt: each expression and the path of its binary.
#ifndef NUIT_TESTS_EXPRESSION_BUILDS_H
#define NUIT_TESTS_EXPRESSION_BUILDS_H

#include <ostream>

struct expression_program {
    const char *expr;
    const char *binary;
};

// How a test row names the build: by its expression.
inline void PrintTo(const expression_program &p, std::ostream *os)
{
    *os << p.expr;
}

inline constexpr expression_program programs[] = {
#include "expression_programs.h"
};

#endif
