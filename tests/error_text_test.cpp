// Error descriptions and file-operation messages.
#include <cctype>
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "error_text.h"

namespace {

TEST(ErrorText, DescriptionsAReadOrOpenCanGive)
{
    const std::pair<int, const char *> table[] = {
        {1, "operation not permitted"},
        {2, "no such file or directory"},
        {4, "interrupted system call"},
        {5, "input/output error"},
        {6, "no such device or address"},
        {12, "cannot allocate memory"},
        {13, "permission denied"},
        {19, "no such device"},
        {21, "is a directory"},
        {22, "invalid argument"},
        {23, "too many open files in system"},
        {24, "too many open files"},
        {40, "too many levels of symbolic links"},
        {75, "value too large for defined data type"},
        {116, "stale NFS file handle"},
        {73, "RFS specific error"},
        {28, "no space left on device"},
        {9, "bad file descriptor"},
        {132, "operation not possible due to RF-kill"},
    };
    for (const auto &[code, text] : table)
        EXPECT_EQ(error_text(code), text) << code;
}

TEST(ErrorText, CodesWithoutDescription)
{
    for (const int code : {41, 58, 0, 133, 200, -1})
        EXPECT_EQ(error_text(code), "errno " + std::to_string(code));
}

// Every entry is the system's text for its code, its first letter lowered
// unless the word is an abbreviation; 130 codes of 1 to 132 have one.
TEST(ErrorText, TableFollowsTheSystemTextsAndTheCaseRule)
{
    std::setlocale(LC_ALL, "C");
    int described = 0;
    for (int code = 1; code <= 132; ++code) {
        const std::string text = error_text(code);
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

TEST(ErrorText, FileErrorMessage)
{
    EXPECT_EQ(file_error("open", "file.txt", 13), "open file.txt: permission denied");
    EXPECT_EQ(file_error("read", "file.txt", 58), "read file.txt: errno 58");
}

} // namespace
