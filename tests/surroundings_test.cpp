// The program in hostile surroundings: its output fed back into its input
// through a file, a FIFO or a pipe, a standard error that is full, closed or
// unread, memory and file-size limits, signals left in odd states by the
// parent, and a time zone that must not be read.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "expression_builds.h"
#include "run_program.h"

namespace {

const std::string input = "une nuit\njour\nminuit\n";

struct self_feed_case {
    const char *name;
    const char *out;   // standard output's path, in the test's directory
    int flags;         // and how it is opened
    const char *setup; // how out comes to be file.txt
};

void PrintTo(const self_feed_case &c, std::ostream *os)
{
    *os << c.name;
}

class SelfFeed : public ::testing::TestWithParam<self_feed_case> {};

// Standard output is file.txt itself, under its own name or another: the
// run ends before its first line with the report, and the file is as it
// was.  A limit on file size stops a run that would feed on its output.
TEST_P(SelfFeed, RefusedBeforeTheFirstLine)
{
    const self_feed_case &c = GetParam();
    temp_dir d;
    const std::string setup(c.setup);
    if (setup == "symlink") {
        d.write(input, "target.txt");
        ASSERT_EQ(::symlink("target.txt", (d / "file.txt").c_str()), 0);
    } else {
        d.write(input);
    }
    if (setup == "hard link") {
        ASSERT_EQ(::link((d / "file.txt").c_str(), (d / c.out).c_str()), 0);
    }
    run_options opt;
    const std::string out = d / c.out;
    opt.in_child = [&] { return limit(RLIMIT_FSIZE, 1 << 20) && stdout_to(out.c_str(), c.flags); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: input file is also the output")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(out), input);
}

INSTANTIATE_TEST_SUITE_P(
    Program, SelfFeed,
    ::testing::Values(self_feed_case{"append", "file.txt", O_WRONLY | O_APPEND, "same name"},
                      self_feed_case{"read_write", "file.txt", O_RDWR, "same name"},
                      self_feed_case{"hard_link", "out.txt", O_WRONLY | O_APPEND, "hard link"},
                      self_feed_case{"symlink_target", "target.txt", O_WRONLY | O_APPEND,
                                     "symlink"}),
    [](const auto &info) { return std::string(info.param.name); });

// The first files of two fresh tmpfs mounts have the same inode number,
// and only their devices tell them apart: standard output appending to the
// one is not file.txt, the other, and the run selects its lines and ends
// well.  The mounts are made in the child's own mount namespace, as root.
TEST(SelfFeed, SameInodeOnAnotherDeviceIsNoLoop)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    temp_dir d;
    ASSERT_EQ(::mkdir((d / "a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((d / "b").c_str(), 0755), 0);
    constexpr int cannot_mount = 124;
    constexpr int other_inodes = 123;
    run_options opt;
    opt.in_child = [] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("nuit-a", "a", "tmpfs", 0, "size=1m") != 0 ||
            ::mount("nuit-b", "b", "tmpfs", 0, "size=1m") != 0)
            _exit(cannot_mount);
        const int in = ::open("a/file.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
        const int out = ::open("b/out.txt", O_WRONLY | O_CREAT | O_EXCL | O_APPEND, 0644);
        struct stat si = {};
        struct stat so = {};
        if (in < 0 || out < 0 || ::fstat(in, &si) != 0 || ::fstat(out, &so) != 0 ||
            si.st_ino != so.st_ino || si.st_dev == so.st_dev)
            _exit(other_inodes);
        return ::write(in, input.data(), input.size()) == static_cast<ssize_t>(input.size()) &&
               ::close(in) == 0 && ::dup2(out, 1) == 1 && ::chdir("a") == 0;
    };
    const run_result r = run_nuit(d.path(), opt);
    if (r.status == cannot_mount)
        GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace here";
    ASSERT_NE(r.status, other_inodes) << "the two first files no longer share an inode number";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

class SelfFeedNothingSelected : public ::testing::TestWithParam<int> {};

// Nothing selected, nothing written: the run is unchanged.  And `> file.txt`
// empties the file before the program starts: nothing to read.
TEST_P(SelfFeedNothingSelected, RunIsUnchanged)
{
    const int flags = GetParam();
    temp_dir d;
    d.write("jour\nsoir\n");
    run_options opt;
    const std::string out = d / "file.txt";
    opt.in_child = [&] { return stdout_to(out.c_str(), flags); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), (flags & O_TRUNC) != 0 ? "" : "jour\nsoir\n");
}

INSTANTIATE_TEST_SUITE_P(Program, SelfFeedNothingSelected,
                         ::testing::Values(O_WRONLY | O_APPEND, O_WRONLY | O_TRUNC),
                         [](const auto &info) {
                             return std::string((info.param & O_TRUNC) != 0 ? "truncate"
                                                                            : "append");
                         });

struct both_ends_case {
    const char *name;
    const char *waiting; // the bytes waiting in the FIFO file.txt
    int flags;           // how standard output opens the FIFO; 0: file.txt is
                         // a link to /proc/self/fd/1, and stdout the run's pipe
};

void PrintTo(const both_ends_case &c, std::ostream *os)
{
    *os << c.name;
}

class PipeIntoInput : public ::testing::TestWithParam<both_ends_case> {};

// A FIFO or pipe that is both the input and standard output is refused
// before the first read, whether a line would be selected or not: there is
// no end of input to wait for, since the program holds a writing end.
// Nothing is read and nothing written: what waits in the FIFO is there
// still, whereas a run that read it and wrote its selected line back
// would leave that line alone.  A regression ends at the deadline instead
// of hanging.
TEST_P(PipeIntoInput, RefusedBeforeTheFirstRead)
{
    const both_ends_case &c = GetParam();
    temp_dir d;
    const std::string path = d / "file.txt";
    const bool fifo = c.flags != 0;
    if (fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
        ASSERT_EQ(::symlink("/proc/self/fd/1", path.c_str()), 0);
    }
    // A reader of the FIFO, so that a write-only open does not wait, and the
    // writer of what waits in it.
    unique_fd keep(fifo ? ::open(path.c_str(), O_RDWR | O_NONBLOCK) : -1);
    const std::string waiting = c.waiting;
    if (fifo) {
        ASSERT_GE(keep.get(), 0);
        ASSERT_EQ(::write(keep.get(), waiting.data(), waiting.size()),
                  static_cast<ssize_t>(waiting.size()));
    }
    run_options opt;
    opt.deadline_ms = 10000;
    if (fifo) {
        opt.in_child = [&] { return stdout_to(path.c_str(), c.flags); };
    }
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: input file is also the output")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    if (fifo) {
        EXPECT_EQ(read_some(keep.get(), std::string::npos, 0), waiting); // what waits, no more
    }
}

INSTANTIATE_TEST_SUITE_P(
    Program, PipeIntoInput,
    ::testing::Values(both_ends_case{"fifo_read_write_line_selected", "la nuit\nle jour\n", O_RDWR},
                      both_ends_case{"fifo_read_write_nothing_selected", "jour\n", O_RDWR},
                      both_ends_case{"fifo_write_only", "la nuit\nle jour\n", O_WRONLY},
                      both_ends_case{"link_to_own_output_pipe", "", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A device that is both ends takes what is written and gives nothing
// back of it: no loop, and nothing refused.
TEST(PipeIntoInput, ADeviceIsNoLoop)
{
    temp_dir d;
    ASSERT_EQ(::symlink("/dev/null", (d / "file.txt").c_str()), 0);
    run_options opt;
    opt.deadline_ms = 10000;
    opt.in_child = [] { return stdout_to("/dev/null", O_WRONLY); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Past the file-size limit (`prlimit --fsize`, `ulimit -f`) a write fails
// with EFBIG and is reported, instead of SIGXFSZ killing the run without a
// word; the bytes of the line that the kernel took stay written.
TEST(Limits, FileSizeLimitIsReported)
{
    temp_dir d;
    d.write("une nuit\njour\nminuit et demi\nla nuit\n");
    const std::string out = d / "out.txt";
    run_options opt;
    opt.deadline_ms = 10000;
    opt.in_child = [&] {
        return stdout_to(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC) && limit(RLIMIT_FSIZE, 12);
    };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(is_report(r.err, "write /dev/stdout: file too large")) << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(out), "une nuit\nmin");
}

struct stderr_case {
    const char *name;
    bool full_nonblocking; // a non-blocking pipe, full when the report is due
    bool reader_gone;      // a pipe whose reader has closed it
    bool ignore_sigpipe;
    const char *device; // or a device, or nothing (closed) when both are false
};

void PrintTo(const stderr_case &c, std::ostream *os)
{
    *os << c.name;
}

class HostileStderr : public ::testing::TestWithParam<stderr_case> {};

// file.txt is missing, so a report is due.  It arrives whole once a full
// non-blocking pipe drains; wherever it cannot go, the status is still 1,
// never a signal.
TEST_P(HostileStderr, ReportThenStatusOne)
{
    const stderr_case &c = GetParam();
    std::signal(SIGPIPE, SIG_IGN);
    temp_dir d;
    int p[2] = {-1, -1};
    if (c.full_nonblocking || c.reader_gone) {
        ASSERT_EQ(::pipe(p), 0);
        ASSERT_GE(::fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
    }
    std::string filler;
    if (c.full_nonblocking) {
        ASSERT_EQ(::fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
        while (::write(p[1], "f", 1) == 1)
            filler += 'f';
    }
    unique_fd rd(p[0]), wr(p[1]);
    if (c.reader_gone)
        rd.reset();
    run_options opt;
    const int w = wr.get();
    const char *const device = c.device;
    const bool ignore = c.ignore_sigpipe;
    opt.in_child = [w, device, ignore] {
        const int fd = w >= 0 ? w : device != nullptr ? ::open(device, O_WRONLY) : -1;
        if (fd >= 0 ? ::dup2(fd, 2) != 2 : ::close(2) != 0)
            return false;
        return sigpipe(ignore, false);
    };
    child_process child = spawn_nuit(d.path(), opt);
    wr.reset();
    std::string err;
    if (c.full_nonblocking) {
        // the report is due, and the pipe is full
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        err = read_some(rd.get());
    }
    const run_result r = finish(child);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    if (c.full_nonblocking) {
        ASSERT_EQ(err.substr(0, filler.size()), filler);
        EXPECT_TRUE(
            is_report(err.substr(filler.size()), "open file.txt: no such file or directory"))
            << err.substr(filler.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Program, HostileStderr,
    ::testing::Values(stderr_case{"full_nonblocking_pipe", true, false, false, nullptr},
                      stderr_case{"reader_gone", false, true, false, nullptr},
                      stderr_case{"reader_gone_sigpipe_ignored", false, true, true, nullptr},
                      stderr_case{"dev_full", false, false, false, "/dev/full"},
                      stderr_case{"closed", false, false, false, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// A SIGPIPE blocked and pending when the program starts is the parent's, not
// a sign that the output has gone: the run goes on as usual.
TEST(Signals, PendingSigpipeAtStartIsDiscarded)
{
    temp_dir d;
    d.write(input);
    run_options opt;
    opt.in_child = [] { return sigpipe(false, true, true); };
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "une nuit\nminuit\n");
    EXPECT_EQ(r.status, 0);
}

class ZoneNotRead : public ::testing::TestWithParam<const char *> {};

// A run that ends well never reads the zone: not from a FIFO, where it would
// wait for ever, and not from standard input, which it must never read.
TEST_P(ZoneNotRead, WithoutAReport)
{
    temp_dir d;
    d.write(input);
    ASSERT_EQ(::mkfifo((d / "zone").c_str(), 0644), 0);
    const std::string tz = GetParam() == std::string("fifo") ? d / "zone" : "/dev/stdin";
    run_options opt;
    opt.env = {"TZ=" + tz};
    opt.stdin_bytes = "TZif2";
    opt.deadline_ms = 10000;
    const run_result r = run_nuit(d.path(), opt);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "une nuit\nminuit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdin_left, "TZif2");
}

INSTANTIATE_TEST_SUITE_P(Program, ZoneNotRead, ::testing::Values("fifo", "stdin"),
                         [](const auto &info) { return std::string(info.param); });

// The least limit on `resource`, a multiple of 4 KiB, under which a run of
// binary in dir ends well, found by bisection.
rlim_t least_limit(const std::string &binary, const temp_dir &d, int resource)
{
    auto ends_well = [&](rlim_t lim) {
        run_options opt;
        opt.binary = binary;
        opt.in_child = [resource, lim] { return limit(resource, lim); };
        const run_result r = run_nuit(d.path(), opt);
        return r.status == 0 && r.err.empty();
    };
    rlim_t lo = 16, hi = rlim_t{256} * 1024; // in pages: 64 KiB fails, 1 GiB is plenty
    if (!ends_well(hi * 4096))
        return 0;
    while (hi - lo > 1) {
        const rlim_t mid = (lo + hi) / 2;
        (ends_well(mid * 4096) ? hi : lo) = mid;
    }
    return hi * 4096;
}

class MemoryLimit : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!emulator().empty())
            GTEST_SKIP() << "qemu-user does not apply a guest's RLIMIT_AS or RLIMIT_DATA";
#ifdef NUIT_SANITIZED
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    }
};

// Under a limit just below what a run needs, a failed allocation ends the
// run with the report and status 1, never an abort.  RE2 compiling a large
// expression is where it strikes: below that, the C library's own start
// needs the memory, before the program runs.
TEST_P(MemoryLimit, AllocationFailureIsReported)
{
    const int resource = GetParam();
    const std::string large = R"(\pL{40}nuit)";
    const expression_program *p = nullptr;
    for (const auto &e : programs)
        if (e.expr == large)
            p = &e;
    ASSERT_NE(p, nullptr) << "no build around " << large;
    temp_dir d;
    d.write(input);
    const rlim_t need = least_limit(p->binary, d, resource);
    ASSERT_GT(need, 0u);
    for (const rlim_t below : {need - 4096, need - 65536}) {
        run_options opt;
        opt.binary = p->binary;
        opt.in_child = [resource, below] { return limit(resource, below); };
        const run_result r = run_nuit(d.path(), opt);
        EXPECT_EQ(r.signal, 0) << below << " bytes: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(is_report(r.err, "cannot allocate memory")) << below << " bytes: " << r.err;
        EXPECT_EQ(r.status, 1);
    }
}

// nuit itself allocates nothing as it runs: at the least limit for a small
// file, a file of 8 MiB with long lines runs as well, and so does a run that
// ends in a report.
TEST_P(MemoryLimit, MemoryDoesNotGrowWithTheInput)
{
    const int resource = GetParam();
    temp_dir small;
    small.write(input);
    const rlim_t need = least_limit(nuit_binary(), small, resource);
    ASSERT_GT(need, 0u);

    std::string big;
    while (big.size() < (8u << 20))
        big += std::string(60000, 'x') + " nuit\n" + std::string(3000, 'y') + "\n";
    temp_dir large, failing;
    large.write(big);
    ASSERT_EQ(::mkdir((failing / "file.txt").c_str(), 0755), 0);
    run_options opt;
    opt.in_child = [resource, need] { return limit(resource, need); };
    const run_result r = run_nuit(large.path(), opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), big.size() / 63007 * 60006);
    const run_result f = run_nuit(failing.path(), opt);
    EXPECT_TRUE(is_report(f.err, "read file.txt: is a directory")) << f.err;
    EXPECT_EQ(f.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Program, MemoryLimit, ::testing::Values(RLIMIT_AS, RLIMIT_DATA),
                         [](const auto &info) {
                             return std::string(info.param == RLIMIT_AS ? "address_space" : "data");
                         });

} // namespace
