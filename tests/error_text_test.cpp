// Error descriptions and file-operation messages.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ostream>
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

// 41 and 58 have no description, and neither has a code outside 1 to 132.
TEST_P(Undescribed, IsErrnoAndTheNumber)
{
    EXPECT_EQ(error_text(GetParam()).view(), "errno " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(ErrorText, Undescribed, ::testing::Values(41, 58, 0, 133, 200, -1),
                         [](const auto &info) {
                             return info.param < 0 ? "minus_" + std::to_string(-info.param)
                                                   : std::to_string(info.param);
                         });

// Every entry is the system's text for its code, its first letter lowered
// unless the word is an abbreviation; 130 codes of 1 to 132 have one.
TEST(ErrorText, TableFollowsTheSystemTextsAndTheCaseRule)
{
    std::setlocale(LC_ALL, "C");
    int described = 0;
    for (int code = 1; code <= 132; ++code) {
        const std::string text(error_text(code).view());
        if (text == "errno " + std::to_string(code))
            continue;
        ++described;
        if (code != 116) {
            EXPECT_EQ(strcasecmp(text.c_str(), std::strerror(code)), 0) << code;
        }
        const bool upper0 = std::isupper(static_cast<unsigned char>(text[0])) != 0;
        const bool lower1 = std::islower(static_cast<unsigned char>(text[1])) != 0;
        EXPECT_FALSE(upper0 && lower1) << text;
    }
    EXPECT_EQ(described, 130);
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
    EXPECT_EQ(file_error("read", "file.txt", 58).view(), "read file.txt: errno 58");
}

} // namespace
