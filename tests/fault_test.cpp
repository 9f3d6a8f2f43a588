// Faults injected into the real program's system calls with strace, and
// hostile inputs that must not make it read or wait without bound.
//
// The expected output is not written down: it is computed from the bytes
// that the traced reads actually returned, by the model of the line rules.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "line_model.h"
#include "run_program.h"
#include "sandbox.h"

namespace {

// The tests that trace nuit with strace skip, saying why, where they
// cannot.
void skip_unless_traceable()
{
    if (std::system("strace -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace not installed";
    // A build daemon or container may deny ptrace: strace is there, and
    // cannot trace even true.
    if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here: ptrace is denied";
}

class Traced : public ::testing::Test {
protected:
    void SetUp() override { skip_unless_traceable(); }
};

template <class Param> class TracedWith : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override { skip_unless_traceable(); }
};

struct Writes : Traced {};
struct WriteFailure : Traced {};
struct ReportWrite : Traced {};
struct HostileInput : Traced {};

struct traced_reads {
    std::size_t bytes = 0; // returned by the reads before the injected one
    int calls = 0;
    bool injected = false;
};

// Sums what each read of the strace log returned, up to the injected one.
traced_reads parse_reads(const std::string &log)
{
    traced_reads t;
    std::size_t pos = 0;
    while (pos < log.size()) {
        const std::size_t nl = log.find('\n', pos);
        const std::string line = log.substr(pos, nl - pos);
        pos = nl == std::string::npos ? log.size() : nl + 1;
        if (line.rfind("read(", 0) != 0)
            continue;
        ++t.calls;
        if (line.find("(INJECTED)") != std::string::npos) {
            t.injected = true;
            break;
        }
        const std::size_t eq = line.rfind(" = ");
        t.bytes += std::strtoull(line.c_str() + eq + 3, nullptr, 10);
    }
    return t;
}

std::string corpus(std::size_t lines)
{
    std::string s;
    for (std::size_t i = 0; i < lines; ++i)
        s += i % 7 == 0 ? "une nuit numéro " + std::to_string(i) + "\r\n"
                        : "un jour sans fin, ligne " + std::to_string(i) + "\n";
    return s;
}

struct read_fault {
    const char *name;
    std::string input;
    int when;            // which read fails
    std::string error;   // as strace names it
    std::string message; // the report's message
};

void PrintTo(const read_fault &c, std::ostream *os)
{
    *os << c.name;
}

class ReadFault : public TracedWith<read_fault> {};

TEST_P(ReadFault, LinesBeforeTheFailureThenTheReport)
{
    const read_fault &c = GetParam();
    // strace injects the host's number, and qemu gives the guest its own
    // number for the host's: a bare number means what the row says only
    // where the guest numbers its errors as the host does.
    if (ELOOP != 40 && c.error.find_first_not_of("0123456789") == std::string::npos)
        GTEST_SKIP() << "this architecture numbers its errors otherwise than the host";
    temp_dir d;
    d.write(c.input);
    run_options opt;
    opt.wrapper = {"strace", "-qq",
                   "-o",     d / "trace",
                   "-P",     d / "file.txt",
                   "-e",     "trace=read",
                   "-e",     "inject=read:error=" + c.error + ":when=" + std::to_string(c.when)};
    const run_result r = run_nuit(d.path(), opt);
    const traced_reads t = parse_reads(read_file(d / "trace"));
    ASSERT_TRUE(t.injected) << read_file(d / "trace");
    EXPECT_EQ(t.calls, c.when);
    bool too_long = false;
    EXPECT_EQ(r.out, model_output(c.input.substr(0, t.bytes), too_long));
    EXPECT_TRUE(is_report(r.err, "read file.txt: " + c.message)) << r.err;
    EXPECT_EQ(r.status, 1);
}

const std::string big = corpus(20000); // about 500 KB: several reads

INSTANTIATE_TEST_SUITE_P(Strace, ReadFault,
                         ::testing::Values(
                             // The first read takes all; the one that would see the end fails:
                             // the unterminated last line still goes out, then the report.
                             read_fault{"after_all_data", "jour\nune nuit\nla nuit tombe", 2, "EIO",
                                        "input/output error"},
                             read_fault{"mid_file", big, 4, "EIO", "input/output error"},
                             read_fault{"interrupted_is_not_retried", big, 3, "EINTR",
                                        "interrupted system call"},
                             read_fault{"first_read", big, 1, "EACCES", "permission denied"},
                             read_fault{"above_the_table", big, 2, "133", "errno 133"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct open_fault {
    const char *error;   // as strace names it
    const char *message; // the description in the report
};

void PrintTo(const open_fault &c, std::ostream *os)
{
    *os << c.error;
}

class OpenFault : public TracedWith<open_fault> {};

TEST_P(OpenFault, ReportedBeforeAnyOutput)
{
    temp_dir d;
    d.write("nuit\n");
    run_options opt;
    // strace matches an open's path as written, so -P takes the relative
    // name here, and says on standard error what it resolved it to.
    opt.wrapper = {"strace", "-qq",
                   "-o",     "/dev/null",
                   "-P",     "file.txt",
                   "-e",     "trace=openat",
                   "-e",     std::string("inject=openat:error=") + GetParam().error};
    run_result r = run_nuit(d.path(), opt);
    if (r.err.rfind("strace: ", 0) == 0)
        r.err.erase(0, r.err.find('\n') + 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(is_report(r.err, std::string("open file.txt: ") + GetParam().message)) << r.err;
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Strace, OpenFault,
                         ::testing::Values(open_fault{"EMFILE", "too many open files"}),
                         [](const auto &info) { return std::string(info.param.error); });

struct ReportZone : Traced {};

// The whole system out of file slots: ENFILE for the open of file.txt and
// for every probe of the report for a free descriptor, and no descriptor
// of the run's own free either (a limit of 3).  ENFILE counts as "none
// free" as EMFILE does: the report frees one, and the zone file it then
// opens gives local time, not UTC.
TEST_F(ReportZone, FreesADescriptorWhenTheSystemHasNoFileSlot)
{
    const std::string zone_file = "/usr/share/zoneinfo/Asia/Kathmandu";
    if (::access(zone_file.c_str(), R_OK) != 0)
        GTEST_SKIP() << "tzdata is not installed: no zone file to read";
    if (!emulator().empty())
        GTEST_SKIP() << "the emulator needs a descriptor of its own to start";
    if (!static_program(nuit_binary()))
        GTEST_SKIP() << "a dynamic nuit needs a descriptor for the loader to open its libraries";
    if (std::system("prlimit -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit not installed";
    temp_dir d;
    run_options opt;
    opt.env = {"TZ=Asia/Kathmandu"};
    // The limit is set by prlimit, after strace has opened its log.
    opt.wrapper = {"strace",  "-qq",          "-o", "/dev/null",
                   "-P",      "file.txt",     "-P", "/",
                   "-e",      "trace=openat", "-e", "inject=openat:error=ENFILE",
                   "prlimit", "--nofile=3:3"};
    const std::time_t before = std::time(nullptr);
    run_result r = run_nuit(d.path(), opt);
    const std::time_t after = std::time(nullptr);
    if (r.err.rfind("strace: ", 0) == 0)
        r.err.erase(0, r.err.find('\n') + 1);
    EXPECT_TRUE(is_report(r.err, "open file.txt: too many open files in system")) << r.err;
    EXPECT_EQ(r.status, 1);
    bool local = false;
    constexpr std::time_t kathmandu = 5 * 3600 + 45 * 60;
    for (std::time_t t = before; t <= after; ++t) {
        const std::time_t shifted = t + kathmandu;
        std::tm tm{};
        gmtime_r(&shifted, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
        local = local || r.err.rfind(stamp, 0) == 0;
    }
    EXPECT_TRUE(local) << r.err;
}

// The trace's writes to descriptor fd, each "write(fd, ...) = N", in order.
std::vector<std::string> writes_to(const std::string &log, int fd)
{
    std::vector<std::string> w;
    const std::string head = "write(" + std::to_string(fd) + ", ";
    for (std::size_t pos = 0; pos < log.size();) {
        const std::size_t nl = log.find('\n', pos);
        const std::string line = log.substr(pos, nl - pos);
        pos = nl == std::string::npos ? log.size() : nl + 1;
        if (line.rfind(head, 0) == 0) // strace pads the result to a column
            w.push_back(std::regex_replace(line, std::regex(" += "), " = "));
    }
    return w;
}

// strace recording nuit's writes in d/trace, and injecting a fault when
// asked.  A sanitizer build's leak check cannot run under ptrace: it is off.
std::vector<std::string> trace_writes(const temp_dir &d, const std::string &inject = "")
{
    std::vector<std::string> w = {
        "strace",      "-qq", "-o",          d / "trace", "-e",
        "trace=write", "-e",  "signal=none", "-E",        "ASAN_OPTIONS=detect_leaks=0"};
    if (!inject.empty())
        w.insert(w.end(), {"-e", inject});
    return w;
}

// One write(2) per selected line, holding the whole line and its LF, and
// none for the others.
TEST_F(Writes, OnePerSelectedLine)
{
    temp_dir d;
    d.write("une nuit\njour\nminuit\r\nsoir\n" + std::string(70000, 'y') + "\nnuit");
    run_options opt;
    opt.wrapper = trace_writes(d);
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.status, 1); // the 70,000-byte line is too long
    EXPECT_EQ(writes_to(read_file(d / "trace"), 1),
              (std::vector<std::string>{R"(write(1, "une nuit\n", 9) = 9)",
                                        R"(write(1, "minuit\n", 7) = 7)"}));
}

struct write_fault {
    const char *name;
    const char *error; // as strace names it
    int when;          // which write fails
};

void PrintTo(const write_fault &c, std::ostream *os)
{
    *os << c.name;
}

class WriteRetry : public TracedWith<write_fault> {};

// A write that was interrupted, or that would block on a non-blocking pipe,
// is made again: every selected line arrives, in order, and the run
// succeeds.
TEST_P(WriteRetry, EveryLineArrives)
{
    const write_fault &c = GetParam();
    temp_dir d;
    d.write("une nuit\njour\nminuit\r\nla nuit tombe");
    run_options opt;
    opt.nonblocking_pipe_size = 65536;
    opt.wrapper = trace_writes(d, std::string("inject=write:error=") + c.error +
                                      ":when=" + std::to_string(c.when));
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, "une nuit\nminuit\nla nuit tombe\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The failure was injected where asked, and that line written again.
    const std::vector<std::string> w = writes_to(read_file(d / "trace"), 1);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_NE(w[c.when - 1].find("(INJECTED)"), std::string::npos) << w[c.when - 1];
}

INSTANTIATE_TEST_SUITE_P(Strace, WriteRetry,
                         ::testing::Values(write_fault{"interrupted", "EINTR", 1},
                                           write_fault{"would_block", "EAGAIN", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The read that would see the end fails, so the gathered last line goes out
// before the report, into a non-blocking pipe with less room than the line
// and a reader that comes late: the write is partial, then would block, and
// is made again.  The report still names the read's error, not the write's.
TEST_F(Writes, ReportNamesTheReadsErrorAfterARetriedWrite)
{
    temp_dir d;
    const std::string last = "une nuit " + std::string(10000, 'x');
    d.write("jour\n" + last);
    run_options opt;
    opt.nonblocking_pipe_size = 4096;
    opt.wrapper = {
        "strace",       "-qq", "-o",         d / "trace", "-P",
        d / "file.txt", "-e",  "trace=read", "-e",        "inject=read:error=EIO:when=2"};
    opt.late_reader_ms = 200; // after the pipe is full: time to wait on it
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, last + "\n");
    EXPECT_TRUE(is_report(r.err, "read file.txt: input/output error")) << r.err;
    EXPECT_EQ(r.status, 1);
    const traced_reads t = parse_reads(read_file(d / "trace"));
    EXPECT_TRUE(t.injected && t.calls == 2) << read_file(d / "trace");
}

// The report is one write of the whole line, timestamp and message.
TEST_F(ReportWrite, OneWriteOfTheWholeLine)
{
    temp_dir d;
    run_options opt;
    opt.wrapper = trace_writes(d);
    opt.wrapper.insert(opt.wrapper.end(), {"-s", "200"});
    const run_result r = run_nuit(d.path(), opt);
    ASSERT_TRUE(is_report(r.err, "open file.txt: no such file or directory")) << r.err;
    const std::vector<std::string> w = writes_to(read_file(d / "trace"), 2);
    ASSERT_EQ(w.size(), 1u) << read_file(d / "trace");
    EXPECT_NE(w[0].find(r.err.substr(0, 19) + " open file.txt: no such file or directory\\n\", " +
                        std::to_string(r.err.size()) + ")"),
              std::string::npos)
        << w[0];
}

// A write that takes nothing is a failure, not a reason to try again for
// ever: on standard output it is reported as a full disk; on standard
// error the run still ends, with status 1.
TEST_F(WriteFailure, WriteThatTakesNothingEndsTheRun)
{
    temp_dir d;
    d.write("une nuit\n");
    run_options opt;
    opt.wrapper = trace_writes(d, "inject=write:retval=0:when=1");
    const run_result out = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(out.err, "write /dev/stdout: no space left on device")) << out.err;
    EXPECT_EQ(out.status, 1);

    temp_dir missing;
    opt.wrapper = trace_writes(missing, "inject=write:retval=0");
    const run_result err = run_nuit(missing.path(), opt);
    EXPECT_EQ(err.signal, 0);
    EXPECT_EQ(err.status, 1);
    EXPECT_EQ(writes_to(read_file(missing / "trace"), 2).size(), 1u);
}

// On a full non-blocking pipe the program waits in poll(2) for room; it does
// not spin on writes that would block.
TEST_F(Writes, WaitsForRoomInsteadOfSpinning)
{
    temp_dir d;
    d.write("une nuit " + std::string(20000, 'x') + "\nla nuit " + std::string(20000, 'y') + "\n");
    run_options opt;
    opt.nonblocking_pipe_size = 4096;
    opt.late_reader_ms = 300;
    opt.wrapper = trace_writes(d);
    opt.wrapper[5] = "trace=write,poll,ppoll"; // arm64 has ppoll alone
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.status, 0);
    const std::string log = read_file(d / "trace");
    std::size_t would_block = 0;
    for (const std::string &w : writes_to(log, 1))
        would_block += w.find("EAGAIN") != std::string::npos;
    EXPECT_GE(would_block, 1u) << log; // the pipe was full once at least
    EXPECT_LE(would_block, 12u) << log;
    EXPECT_NE(log.find("poll("), std::string::npos) << log;
}

// A file system may report a write's failure only when the file is closed
// (NFS, a full server or a quota there): standard output is closed after
// the last line, and its failure reported, whatever the error.  EBADF, a
// standard output that was never open, is no lost line.
TEST_F(WriteFailure, CloseOfStandardOutputIsChecked)
{
    struct row {
        const char *error;   // injected into the close of standard output
        const char *message; // the report's, or none
    };
    for (const row &c :
         {row{"EIO", "close /dev/stdout: input/output error"},
          row{"EDQUOT", "close /dev/stdout: disk quota exceeded"},
          row{"ENOSPC", "close /dev/stdout: no space left on device"}, row{"EBADF", nullptr}}) {
        SCOPED_TRACE(c.error);
        temp_dir d;
        d.write("une nuit\nle jour\nminuit");
        const std::string out = d / "out";
        run_options opt;
        opt.wrapper = {"strace", "-qq",
                       "-o",     d / "trace",
                       "-P",     out,
                       "-e",     "trace=close",
                       "-e",     "inject=close:error=" + std::string(c.error) + ":when=1",
                       "-E",     "ASAN_OPTIONS=detect_leaks=0"};
        opt.in_child = [&out] { return stdout_to(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC); };
        const run_result r = run_nuit(d.path(), opt);
        const std::string log = read_file(d / "trace");
        EXPECT_TRUE(
            std::regex_search(log, std::regex("close\\(1\\) += -1 " + std::string(c.error))))
            << log;
        EXPECT_EQ(read_file(out), "une nuit\nminuit\n");
        if (c.message != nullptr) {
            EXPECT_TRUE(is_report(r.err, c.message)) << r.err;
            EXPECT_EQ(r.status, 1);
        } else {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

// After a failed write the run ends at once: no more of file.txt is read.
TEST_F(WriteFailure, NothingIsReadAfterAFailedWrite)
{
    temp_dir d;
    d.write("une nuit\n" + corpus(20000)); // about 500 KB: several reads
    run_options opt;
    const std::string full = "/dev/full";
    opt.wrapper = {"strace", "-qq",
                   "-o",     d / "trace",
                   "-P",     d / "file.txt",
                   "-P",     full,
                   "-e",     "trace=read,write",
                   "-e",     "signal=none",
                   "-E",     "ASAN_OPTIONS=detect_leaks=0"};
    opt.in_child = [&full] { return stdout_to(full.c_str(), O_WRONLY); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: no space left on device")) << r.err;
    const std::string log = read_file(d / "trace");
    const std::size_t failed = log.find("write(1, ");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("read("), std::string::npos) << log;
    EXPECT_EQ(log.find("read(", failed), std::string::npos) << log;
}

// A huge file without a single LF: the run ends at the limit, having read
// no more than the limit plus one read.
TEST_F(HostileInput, SparseFileWithoutLineFeed)
{
    temp_dir d;
    const int fd = ::open((d / "file.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    const bool made = fd >= 0 && ::ftruncate(fd, 1LL << 34) == 0; // 16 GiB of holes
    if (fd >= 0)
        ::close(fd);
    ASSERT_TRUE(made);
    run_options opt;
    opt.wrapper = {"strace", "-qq", "-o", d / "trace", "-P", d / "file.txt", "-e", "trace=read"};
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(r.err, "read file.txt: token too long")) << r.err;
    EXPECT_EQ(r.status, 1);
    const traced_reads t = parse_reads(read_file(d / "trace"));
    EXPECT_LE(t.bytes, 2u * 65536u);
}

// A writer that never closes: after an over-long line the program ends at
// once instead of waiting for more input.
TEST(Hostile, OverlongLineFromAFifoThatStaysOpen)
{
    std::signal(SIGPIPE, SIG_IGN);
    temp_dir d;
    ASSERT_EQ(::mkfifo((d / "file.txt").c_str(), 0644), 0);
    child_process c = spawn_nuit(d.path());
    const int w = ::open((d / "file.txt").c_str(), O_WRONLY);
    const std::string head = "une nuit\n" + std::string(70000, 'x');
    const bool wrote =
        w >= 0 && ::write(w, head.data(), head.size()) == static_cast<ssize_t>(head.size());
    // finish() reads until the program closes its output; with the writer
    // still open, only a program that stopped on its own gets there.
    const run_result r = finish(c);
    if (w >= 0)
        ::close(w);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(r.out, "une nuit\n");
    EXPECT_TRUE(is_report(r.err, "read file.txt: token too long")) << r.err;
    EXPECT_EQ(r.status, 1);
}

// The sandbox is in place after the open of file.txt and before its first
// read: the trace's order, with landlock_restrict_self succeeding.
struct Sandboxed : Traced {};

TEST_F(Sandboxed, AfterTheOpenBeforeTheFirstRead)
{
    if (!emulator().empty())
        GTEST_SKIP() << "under an emulator strace sees the emulator's own calls";
    if (nuit::landlock_abi() == 0)
        GTEST_SKIP() << "no Landlock here: the kernel lacks it or has it off";
    temp_dir d;
    d.write("la nuit\n");
    run_options opt;
    opt.wrapper = {"strace", "-qq",
                   "-o",     d / "trace",
                   "-e",     "trace=openat,read,landlock_restrict_self",
                   "-E",     "ASAN_OPTIONS=detect_leaks=0"};
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.out, "la nuit\n");
    EXPECT_EQ(r.status, 0);
    const std::string log = read_file(d / "trace");
    // Its flags as strace shows them: O_LARGEFILE among them on 32-bit CPUs.
    const std::size_t open = log.find("\"file.txt\", O_RDONLY");
    const std::size_t restrict = log.find("landlock_restrict_self(");
    // The loader reads its libraries on descriptor 3 before the open.
    const std::size_t first_read = log.find("read(3, ", open);
    ASSERT_NE(open, std::string::npos) << log;
    ASSERT_NE(restrict, std::string::npos) << log;
    ASSERT_NE(first_read, std::string::npos) << log;
    EXPECT_LT(open, restrict) << log;
    EXPECT_LT(restrict, first_read) << log;
    const std::size_t end = log.find('\n', restrict);
    EXPECT_TRUE(std::regex_search(log.substr(restrict, end - restrict), std::regex(" += 0$")))
        << log;
}

} // namespace
