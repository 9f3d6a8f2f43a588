// Error descriptions and file-operation messages.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "error_text.h"

namespace {

using namespace nuit;

struct listed_code {
    int code;
    const char *name;
    const char *text;
};

void PrintTo(const listed_code &c, std::ostream *os)
{
    *os << c.name;
}

class ListedCode : public ::testing::TestWithParam<listed_code> {};

// The codes that a read-only open or a read can produce, each with the text
// a report must carry, written out rather than derived from the system.
TEST_P(ListedCode, HasItsExactText)
{
    EXPECT_EQ(error_text(GetParam().code).view(), GetParam().text);
}

#define CODE(name, text)                                                                           \
    listed_code                                                                                    \
    {                                                                                              \
        name, #name, text                                                                          \
    }
INSTANTIATE_TEST_SUITE_P(
    ErrorText, ListedCode,
    ::testing::Values(
        CODE(EPERM, "operation not permitted"), CODE(ENOENT, "no such file or directory"),
        CODE(EINTR, "interrupted system call"), CODE(EIO, "input/output error"),
        CODE(ENXIO, "no such device or address"), CODE(ENOMEM, "cannot allocate memory"),
        CODE(EACCES, "permission denied"), CODE(ENODEV, "no such device"),
        CODE(EISDIR, "is a directory"), CODE(EINVAL, "invalid argument"),
        CODE(ENFILE, "too many open files in system"), CODE(EMFILE, "too many open files"),
        CODE(ELOOP, "too many levels of symbolic links"),
        CODE(EOVERFLOW, "value too large for defined data type"),
        CODE(ESTALE, "stale NFS file handle")),
    [](const auto &info) { return std::string(info.param.name); });
#undef CODE

class Undescribed : public ::testing::TestWithParam<int> {};

// A number that is no description's code, here 0, a negative one and one
// beyond every architecture's codes, is "errno N".
TEST_P(Undescribed, IsErrnoAndTheNumber)
{
    EXPECT_EQ(error_text(GetParam()).view(), "errno " + std::to_string(GetParam()));
}

// In the generic numbering, 41 and 58 are unassigned and 133 is beyond the
// table's codes.
#if ELOOP == 40
INSTANTIATE_TEST_SUITE_P(GenericNumbering, Undescribed, ::testing::Values(41, 58, 133));
#endif
INSTANTIATE_TEST_SUITE_P(AnyNumbering, Undescribed, ::testing::Values(0, -1, 4095),
                         [](const auto &info) {
                             return info.param < 0 ? "minus_" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

// Every entry is the system's text for its name, its first letter lowered
// unless the word is an abbreviation; 130 names have one, each its own
// code.
TEST(ErrorText, TableFollowsTheSystemTextsAndTheCaseRule)
{
    std::setlocale(LC_ALL, "C");
    const auto table = error_descriptions();
    EXPECT_EQ(table.size(), 130u);
    std::set<int> codes;
    for (const error_description &d : table) {
        const std::string text = d.text;
        EXPECT_TRUE(codes.insert(d.code).second) << d.code << " twice";
        EXPECT_EQ(error_text(d.code).view(), text);
        if (d.code != ESTALE) { // the C library's is "Stale file handle"
            EXPECT_EQ(strcasecmp(text.c_str(), std::strerror(d.code)), 0) << d.code;
        }
        const bool upper0 = std::isupper(static_cast<unsigned char>(text[0])) != 0;
        const bool lower1 = std::islower(static_cast<unsigned char>(text[1])) != 0;
        EXPECT_FALSE(upper0 && lower1) << text;
    }
}

// Numbers get the width asked for, up to the widest a long can need.
TEST(BoundedText, NumberWidths)
{
    EXPECT_EQ(message().append_number(7, 4).view(), "0007");
    EXPECT_EQ(message().append_number(-12345, 2).view(), "-12345");
    EXPECT_EQ(message().append_number(7, 30).view(), std::string(22, '0') + "7");
}

TEST(ErrorText, FileErrorMessage)
{
    EXPECT_EQ(file_error("open", "file.txt", 13).view(), "open file.txt: permission denied");
    EXPECT_EQ(file_error("read", "file.txt", 4095).view(), "read file.txt: errno 4095");
}

} // namespace
