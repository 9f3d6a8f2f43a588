// The program from the outside: files, streams, exit statuses and signals.
#include <csignal>
#include <ctime>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "out/output.h"
#include "run_program.h"

namespace {

const std::string too_long = "read file.txt: token too long";

std::string line_of(std::size_t n, char fill = 'x')
{
    std::string s = "nuit";
    s.resize(n, fill);
    return s;
}

TEST(Select, WritesExactlyTheMatchingLinesInOrder)
{
    temp_dir d;
    d.write("nuit\nNuit\nminuit\nNUIT\nnuits\nnu it\nx nuit y\nn\xC3\xBCit\nnuitnuit\n"
            "\nnui\nt\n");
    const run_result r = run_nuit(d.path());
    EXPECT_EQ(r.out, "nuit\nminuit\nnuits\nx nuit y\nnuitnuit\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The bytes of file.txt, what must come out, and whether the run ends with
// the too-long report.
struct io_case {
    const char *name;
    std::string in;
    std::string out;
    bool too_long = false;
};

void PrintTo(const io_case &c, std::ostream *os)
{
    *os << c.name;
}

class Io : public ::testing::TestWithParam<io_case> {};

TEST_P(Io, Output)
{
    temp_dir d;
    d.write(GetParam().in);
    const run_result r = run_nuit(d.path());
    EXPECT_EQ(r.out, GetParam().out);
    if (GetParam().too_long) {
        EXPECT_TRUE(is_report(r.err, too_long)) << r.err;
        EXPECT_EQ(r.status, 1);
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineRules, Io,
    ::testing::Values(io_case{"empty", "", ""}, io_case{"no_match", "jour\nsoir\n", ""},
                      io_case{"crlf", "nuit\r\nminuit\r\n", "nuit\nminuit\n"},
                      io_case{"two_cr_keep_one", "nuit\r\r\n", "nuit\r\n"},
                      io_case{"inner_cr_stays", "nu\rit\nnuit\rx\n", "nuit\rx\n"},
                      io_case{"last_line_unterminated", "a\nnuit", "nuit\n"},
                      io_case{"last_line_cr_unterminated", "a\nnuit\r", "nuit\n"},
                      io_case{"cr_only_lines", "\r\n\r", ""},
                      io_case{"nul_and_invalid_utf8", std::string("\0nuit\xFF\xFE\0\n\xC3\n", 11),
                              std::string("\0nuit\xFF\xFE\0\n", 9)},
                      io_case{"not_split_on_cr", "nu\rit\rnuit\r", "nu\rit\rnuit\n"},
                      // Each letter of the needle with bit 7 flipped, alone
                      // and in a file short enough for the word-wide test.
                      io_case{"high_bit_flipped", "\xEEuit n\xF5it nu\xE9t nui\xF4 nuit\nn\xF5it\n",
                              "\xEEuit n\xF5it nu\xE9t nui\xF4 nuit\n"},
                      io_case{"high_bit_flipped_short", "ville \xEEuit\n", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The buffer holds 65,536 bytes: a line with its LF (and a CR, if any) must
// fit, terminated or not.
INSTANTIATE_TEST_SUITE_P(
    Limit, Io,
    ::testing::Values(
        io_case{"lf_65535_fits", line_of(65535) + "\n", line_of(65535) + "\n", false},
        io_case{"lf_65536_too_long", "nuit 1\n" + line_of(65536) + "\nnuit 2\n", "nuit 1\n", true},
        io_case{"crlf_65534_fits", line_of(65534) + "\r\n", line_of(65534) + "\n", false},
        io_case{"crlf_65535_too_long", "nuit 1\n" + line_of(65535) + "\r\nnuit 2\n", "nuit 1\n",
                true},
        io_case{"last_65535_fits", "a\n" + line_of(65535), line_of(65535) + "\n", false},
        io_case{"last_65536_too_long", "nuit 1\n" + line_of(65536), "nuit 1\n", true},
        io_case{"last_cr_65535_fits", line_of(65534) + "\r", line_of(65534) + "\n", false},
        io_case{"unselected_65536_too_long", "nuit 1\n" + std::string(65536, 'y') + "\nnuit 2\n",
                "nuit 1\n", true},
        io_case{"unselected_65535_passes", std::string(65535, 'y') + "\nnuit 2\n", "nuit 2\n",
                false},
        io_case{"many_long_lines",
                line_of(65535) + "\n" + std::string(65535, 'y') + "\n" + line_of(65535) + "\n",
                line_of(65535) + "\n" + line_of(65535) + "\n", false}),
    [](const auto &info) { return std::string(info.param.name); });

// A file.txt that cannot be opened or read: nothing on standard output, one
// report, status 1.  `make` sets the directory up; it returns false when it
// could not.
struct failure_case {
    const char *name;
    bool (*make)(const temp_dir &);
    std::string message;
    bool as_nobody = false;
};

void PrintTo(const failure_case &c, std::ostream *os)
{
    *os << c.name;
}

class Failure : public ::testing::TestWithParam<failure_case> {};

TEST_P(Failure, ReportedWithNothingWritten)
{
    temp_dir d;
    ASSERT_TRUE(GetParam().make(d));
    run_options opt;
    if (GetParam().as_nobody) {
        if (!nobody_can_run(opt.binary))
            GTEST_SKIP() << "user 65534 cannot reach " << opt.binary;
        opt.in_child = as_nobody;
    }
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(is_report(r.err, GetParam().message)) << r.err;
    EXPECT_EQ(r.status, 1);
}

bool link_to(const temp_dir &d, const char *target)
{
    return ::symlink(target, (d / "file.txt").c_str()) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Program, Failure,
    ::testing::Values(
        failure_case{"missing", [](const temp_dir &) { return true; },
                     "open file.txt: no such file or directory"},
        failure_case{"directory_fails_on_first_read",
                     [](const temp_dir &d) { return ::mkdir((d / "file.txt").c_str(), 0755) == 0; },
                     "read file.txt: is a directory"},
        failure_case{"unreadable",
                     [](const temp_dir &d) {
                         d.write("nuit\n");
                         return ::chmod((d / "file.txt").c_str(), 0200) == 0;
                     },
                     "open file.txt: permission denied", true},
        // Reading one's own memory at offset 0 fails with EIO.
        failure_case{"read_error_after_open",
                     [](const temp_dir &d) { return link_to(d, "/proc/self/mem"); },
                     "read file.txt: input/output error"},
        failure_case{"dangling_symlink",
                     [](const temp_dir &d) { return link_to(d, "nowhere.txt"); },
                     "open file.txt: no such file or directory"},
        failure_case{"symlink_loop", [](const temp_dir &d) { return link_to(d, "file.txt"); },
                     "open file.txt: too many levels of symbolic links"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Input, SymlinkIsFollowed)
{
    temp_dir d;
    d.write("la nuit\n", "target.txt");
    ASSERT_EQ(::symlink("target.txt", (d / "file.txt").c_str()), 0);
    const run_result r = run_nuit(d.path());
    EXPECT_EQ(r.out, "la nuit\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Input, ArgumentsAndStandardInputChangeNothing)
{
    temp_dir d;
    d.write("nuit\njour\n");
    run_options opt;
    opt.args = {"-v", "--help", "jour", "file.txt"};
    opt.stdin_bytes = "stdin nuit\n";
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, "nuit\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdin_left, "stdin nuit\n"); // not a byte of it read
}

TEST(Output, WriteFailuresAreReported)
{
    temp_dir d;
    d.write("jour\nnuit\nnuit 2\n");
    run_options opt;
    opt.in_child = [] { return stdout_to("/dev/full", O_WRONLY); };
    run_result r = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: no space left on device")) << r.err;
    EXPECT_EQ(r.status, 1);

    opt.in_child = [] { return ::close(1) == 0; };
    r = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: bad file descriptor")) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST(Output, NothingSelectedNothingWritten)
{
    temp_dir d;
    d.write("jour\n");
    run_options opt;
    opt.in_child = [] { return stdout_to("/dev/full", O_WRONLY); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A non-blocking pipe with less room than a selected line, and a reader
// that comes late: writes are partial or would block, and every byte still
// arrives, in order.
TEST(Output, PartialWritesToAFullNonBlockingPipe)
{
    temp_dir d;
    const std::string a = line_of(20000, 'a'), b = line_of(30000, 'b');
    d.write(a + "\njour\n" + b + "\r\nnuit");
    run_options opt;
    opt.nonblocking_pipe_size = 4096;
    opt.late_reader_ms = 200; // after the pipe is full: time to wait on it
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, a + "\n" + b + "\nnuit\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Streaming, SelectedLineAppearsBeforeTheWriterCloses)
{
    temp_dir d;
    ASSERT_EQ(::mkfifo((d / "file.txt").c_str(), 0644), 0);
    child_process c = spawn_nuit(d.path());
    unique_fd w(::open((d / "file.txt").c_str(), O_WRONLY));
    ASSERT_GE(w.get(), 0);
    ASSERT_EQ(nuit::write_all(w.get(), "jour\nune nuit\n"), 0);
    EXPECT_EQ(read_some(c.out, 9), "une nuit\n");
    ASSERT_EQ(nuit::write_all(w.get(), "minuit\r\nsoir\n"), 0);
    EXPECT_EQ(read_some(c.out, 7), "minuit\n");
    w.reset();
    const run_result r = finish(c);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

struct sigpipe_case {
    const char *name;
    bool ignored;
    bool blocked;
};

void PrintTo(const sigpipe_case &c, std::ostream *os)
{
    *os << c.name;
}

class BrokenPipe : public ::testing::TestWithParam<sigpipe_case> {};

// The reader of the output goes away after the first selected line: the
// next selected line ends the run by SIGPIPE, whatever the parent set.
TEST_P(BrokenPipe, EndsBySignal)
{
    std::signal(SIGPIPE, SIG_IGN); // this process writes the FIFO
    temp_dir d;
    ASSERT_EQ(::mkfifo((d / "file.txt").c_str(), 0644), 0);
    run_options opt;
    const sigpipe_case c0 = GetParam();
    opt.in_child = [c0] { return sigpipe(c0.ignored, c0.blocked); };
    child_process c = spawn_nuit(d.path(), opt);
    unique_fd w(::open((d / "file.txt").c_str(), O_WRONLY));
    ASSERT_GE(w.get(), 0);
    ASSERT_EQ(nuit::write_all(w.get(), "nuit 1\n"), 0);
    EXPECT_EQ(read_some(c.out, 7), "nuit 1\n");
    ::close(c.out);
    c.out = -1;
    ASSERT_EQ(nuit::write_all(w.get(), "jour\nnuit 2\n"), 0);
    w.reset();
    const run_result r = finish(c);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Program, BrokenPipe,
                         ::testing::Values(sigpipe_case{"default", false, false},
                                           sigpipe_case{"ignored_by_parent", true, false},
                                           sigpipe_case{"blocked_by_parent", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct zone_case {
    const char *name;
    const char *tz;
    int offset; // seconds east of UTC
    unsigned max_files;
    int zone_fd;        // the descriptor the zone file is inherited on, or -1
    bool input_missing; // no file.txt; otherwise it is a directory
};

void PrintTo(const zone_case &c, std::ostream *os)
{
    *os << c.name;
}

class Timestamp : public ::testing::TestWithParam<zone_case> {};

// The report's time is local time in the zone TZ names: a rule, a zone
// file by name, or one the run inherits open (TZ=/dev/stdin, /dev/fd/N),
// which must still be open when the report reads it.  With 4 descriptors,
// file.txt (a directory, whose first read fails) takes the last one, and
// with 3 its open fails for want of one: either way the zone file must
// still be opened, or the report shows UTC.
TEST_P(Timestamp, IsLocalTime)
{
    const zone_case &c = GetParam();
    temp_dir d;
    if (!c.input_missing) {
        ASSERT_EQ(::mkdir((d / "file.txt").c_str(), 0755), 0);
    }
    const std::string zone_file = "/usr/share/zoneinfo/Asia/Kathmandu";
    if (::access(zone_file.c_str(), R_OK) != 0)
        GTEST_SKIP() << "tzdata is not installed: no zone file to read";
    if (c.max_files == 3 && !emulator().empty())
        GTEST_SKIP() << "the emulator needs a descriptor of its own to start";
    if (c.max_files == 3 && !static_program(nuit_binary()))
        GTEST_SKIP() << "a dynamic nuit needs a descriptor for the loader to open its libraries";
    auto stamp = [](std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
        return std::string(buf);
    };
    run_options opt;
    opt.env = {std::string("TZ=") + c.tz};
    if (c.zone_fd >= 0)
        opt.inherit = {{c.zone_fd, zone_file}};
    if (c.max_files > 0)
        opt.in_child = [&c] { return limit(RLIMIT_NOFILE, c.max_files); };
    const std::time_t before = std::time(nullptr);
    const run_result r = run_nuit(d.path(), opt);
    const std::time_t after = std::time(nullptr);
    const char *const message =
        c.input_missing ? (c.max_files == 3 ? "open file.txt: too many open files"
                                            : "open file.txt: no such file or directory")
                        : "read file.txt: is a directory";
    EXPECT_TRUE(is_report(r.err, message)) << r.err;
    const std::string got = r.err.substr(0, 19);
    bool in_range = false;
    for (std::time_t t = before; t <= after; ++t)
        in_range = in_range || got == stamp(t + c.offset);
    EXPECT_TRUE(in_range) << got;
}

constexpr int kathmandu = 5 * 3600 + 45 * 60;

INSTANTIATE_TEST_SUITE_P(
    Report, Timestamp,
    ::testing::Values(
        zone_case{"utc", "UTC0", 0, 0, -1, false},
        zone_case{"posix_rule", "XYZ-14", 14 * 3600, 0, -1, false},
        zone_case{"zone_file", "Asia/Kathmandu", kathmandu, 0, -1, false},
        zone_case{"zone_file_last_descriptor", "Asia/Kathmandu", kathmandu, 4, -1, false},
        zone_case{"zone_file_open_failed_for_want_of_descriptors", "Asia/Kathmandu", kathmandu, 3,
                  -1, true},
        zone_case{"zone_on_stdin_after_failed_open", "/dev/stdin", kathmandu, 0, 0, true},
        zone_case{"zone_on_stdin_after_failed_read", "/dev/stdin", kathmandu, 0, 0, false},
        zone_case{"zone_on_stdin_last_descriptor", "/dev/stdin", kathmandu, 4, 0, false},
        zone_case{"zone_on_inherited_descriptor", "/dev/fd/5", kathmandu, 0, 5, false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
