// Error descriptions and file-operation messages.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "out/error_text.h"

namespace {

using namespace nuit;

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

// The system's text for a code, its first letter lowered when the second
// is lower case too ("RFS specific error" keeps its capitals), and the
// contract's own text where it is not the C library's.
std::string contract_text(int code)
{
    if (code == ESTALE) // the C library's is "Stale file handle"
        return "stale NFS file handle";
    std::string t = std::strerror(code);
    if (t.size() > 1 && std::islower(static_cast<unsigned char>(t[1])) != 0)
        t[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[0])));
    return t;
}

// Every entry is the contract's text for its name, exactly: 130 names have
// one, each its own code.  The names are the key, so on MIPS, which numbers
// most codes otherwise, the same texts come from its own numbers.
TEST(ErrorText, TableFollowsTheSystemTextsAndTheCaseRule)
{
    std::setlocale(LC_ALL, "C");
    const auto table = error_descriptions();
    EXPECT_EQ(table.size(), 130u);
    std::set<int> codes;
    for (const error_description &d : table) {
        EXPECT_TRUE(codes.insert(d.code).second) << d.code << " twice";
        EXPECT_EQ(error_text(d.code).view(), contract_text(d.code)) << d.code;
    }
#if defined(__mips__)
    EXPECT_EQ(error_text(90).view(), "too many levels of symbolic links"); // ELOOP, 40 elsewhere
#endif
}

// Numbers get the width asked for, up to the widest a long can need.
TEST(BoundedText, NumberWidths)
{
    EXPECT_EQ(message_text().append_number(7, 4).view(), "0007");
    EXPECT_EQ(message_text().append_number(-12345, 2).view(), "-12345");
    EXPECT_EQ(message_text().append_number(7, 30).view(), std::string(22, '0') + "7");
}

TEST(ErrorText, FileErrorMessage)
{
    EXPECT_EQ(file_error("open", "file.txt", 13).view(), "open file.txt: permission denied");
    EXPECT_EQ(file_error("read", "file.txt", 4095).view(), "read file.txt: errno 4095");
}

} // namespace
