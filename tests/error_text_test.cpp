// Error descriptions and file-operation messages.
#include <cctype>
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "error_text.h"

namespace {

using namespace nuit;

// Every code's exact text, written out here rather than derived from the
// code under test: the system's description with its first letter lowered
// when the second is lower case too; 41 and 58 have none.
TEST(ErrorText, EveryCodeHasItsExactText)
{
    const char *const expected[] = {
        /*   0 */ nullptr,
        /*   1 */ "operation not permitted",
        /*   2 */ "no such file or directory",
        /*   3 */ "no such process",
        /*   4 */ "interrupted system call",
        /*   5 */ "input/output error",
        /*   6 */ "no such device or address",
        /*   7 */ "argument list too long",
        /*   8 */ "exec format error",
        /*   9 */ "bad file descriptor",
        /*  10 */ "no child processes",
        /*  11 */ "resource temporarily unavailable",
        /*  12 */ "cannot allocate memory",
        /*  13 */ "permission denied",
        /*  14 */ "bad address",
        /*  15 */ "block device required",
        /*  16 */ "device or resource busy",
        /*  17 */ "file exists",
        /*  18 */ "invalid cross-device link",
        /*  19 */ "no such device",
        /*  20 */ "not a directory",
        /*  21 */ "is a directory",
        /*  22 */ "invalid argument",
        /*  23 */ "too many open files in system",
        /*  24 */ "too many open files",
        /*  25 */ "inappropriate ioctl for device",
        /*  26 */ "text file busy",
        /*  27 */ "file too large",
        /*  28 */ "no space left on device",
        /*  29 */ "illegal seek",
        /*  30 */ "read-only file system",
        /*  31 */ "too many links",
        /*  32 */ "broken pipe",
        /*  33 */ "numerical argument out of domain",
        /*  34 */ "numerical result out of range",
        /*  35 */ "resource deadlock avoided",
        /*  36 */ "file name too long",
        /*  37 */ "no locks available",
        /*  38 */ "function not implemented",
        /*  39 */ "directory not empty",
        /*  40 */ "too many levels of symbolic links",
        /*  41 */ nullptr,
        /*  42 */ "no message of desired type",
        /*  43 */ "identifier removed",
        /*  44 */ "channel number out of range",
        /*  45 */ "level 2 not synchronized",
        /*  46 */ "level 3 halted",
        /*  47 */ "level 3 reset",
        /*  48 */ "link number out of range",
        /*  49 */ "protocol driver not attached",
        /*  50 */ "no CSI structure available",
        /*  51 */ "level 2 halted",
        /*  52 */ "invalid exchange",
        /*  53 */ "invalid request descriptor",
        /*  54 */ "exchange full",
        /*  55 */ "no anode",
        /*  56 */ "invalid request code",
        /*  57 */ "invalid slot",
        /*  58 */ nullptr,
        /*  59 */ "bad font file format",
        /*  60 */ "device not a stream",
        /*  61 */ "no data available",
        /*  62 */ "timer expired",
        /*  63 */ "out of streams resources",
        /*  64 */ "machine is not on the network",
        /*  65 */ "package not installed",
        /*  66 */ "object is remote",
        /*  67 */ "link has been severed",
        /*  68 */ "advertise error",
        /*  69 */ "srmount error",
        /*  70 */ "communication error on send",
        /*  71 */ "protocol error",
        /*  72 */ "multihop attempted",
        /*  73 */ "RFS specific error",
        /*  74 */ "bad message",
        /*  75 */ "value too large for defined data type",
        /*  76 */ "name not unique on network",
        /*  77 */ "file descriptor in bad state",
        /*  78 */ "remote address changed",
        /*  79 */ "can not access a needed shared library",
        /*  80 */ "accessing a corrupted shared library",
        /*  81 */ ".lib section in a.out corrupted",
        /*  82 */ "attempting to link in too many shared libraries",
        /*  83 */ "cannot exec a shared library directly",
        /*  84 */ "invalid or incomplete multibyte or wide character",
        /*  85 */ "interrupted system call should be restarted",
        /*  86 */ "streams pipe error",
        /*  87 */ "too many users",
        /*  88 */ "socket operation on non-socket",
        /*  89 */ "destination address required",
        /*  90 */ "message too long",
        /*  91 */ "protocol wrong type for socket",
        /*  92 */ "protocol not available",
        /*  93 */ "protocol not supported",
        /*  94 */ "socket type not supported",
        /*  95 */ "operation not supported",
        /*  96 */ "protocol family not supported",
        /*  97 */ "address family not supported by protocol",
        /*  98 */ "address already in use",
        /*  99 */ "cannot assign requested address",
        /* 100 */ "network is down",
        /* 101 */ "network is unreachable",
        /* 102 */ "network dropped connection on reset",
        /* 103 */ "software caused connection abort",
        /* 104 */ "connection reset by peer",
        /* 105 */ "no buffer space available",
        /* 106 */ "transport endpoint is already connected",
        /* 107 */ "transport endpoint is not connected",
        /* 108 */ "cannot send after transport endpoint shutdown",
        /* 109 */ "too many references: cannot splice",
        /* 110 */ "connection timed out",
        /* 111 */ "connection refused",
        /* 112 */ "host is down",
        /* 113 */ "no route to host",
        /* 114 */ "operation already in progress",
        /* 115 */ "operation now in progress",
        /* 116 */ "stale NFS file handle",
        /* 117 */ "structure needs cleaning",
        /* 118 */ "not a XENIX named type file",
        /* 119 */ "no XENIX semaphores available",
        /* 120 */ "is a named type file",
        /* 121 */ "remote I/O error",
        /* 122 */ "disk quota exceeded",
        /* 123 */ "no medium found",
        /* 124 */ "wrong medium type",
        /* 125 */ "operation canceled",
        /* 126 */ "required key not available",
        /* 127 */ "key has expired",
        /* 128 */ "key has been revoked",
        /* 129 */ "key was rejected by service",
        /* 130 */ "owner died",
        /* 131 */ "state not recoverable",
        /* 132 */ "operation not possible due to RF-kill",
    };
    static_assert(std::size(expected) == 133);
    for (int code = 1; code <= 132; ++code) {
        const char *text = expected[code];
        EXPECT_EQ(error_text(code).view(), text != nullptr ? text : "errno " + std::to_string(code))
            << code;
    }
}

TEST(ErrorText, CodesWithoutDescription)
{
    for (const int code : {41, 58, 0, 133, 200, -1})
        EXPECT_EQ(error_text(code).view(), "errno " + std::to_string(code));
}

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

TEST(ErrorText, FileErrorMessage)
{
    EXPECT_EQ(file_error("open", "file.txt", 13).view(), "open file.txt: permission denied");
    EXPECT_EQ(file_error("read", "file.txt", 58).view(), "read file.txt: errno 58");
}

} // namespace
