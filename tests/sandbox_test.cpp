// What the sandbox takes away, and what it leaves: each step runs in a
// child that has just entered it.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sandbox.h"

namespace {

// Made before the child enters the sandbox, as nuit opens its input first.
struct surroundings {
    std::string dir;       // holds "old", a file
    int port = 0;          // a loopback TCP port that listens
    int zone_fd = -1;      // a zone file, opened
    int inherited_fd = -1; // the write end of a pipe
    std::string zone = "/usr/share/zoneinfo/UTC";
};

// 0, or the errno of the call that failed.
int result(bool ok)
{
    // The argument is evaluated before the call, so errno still belongs to the system call that
    // the caller wrapped.
    return ok ? 0 : errno;
}

int read_file(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno;
    char c;
    // Taken before close, which could overwrite errno.
    const int r = result(::read(fd, &c, 1) == 1);
    ::close(fd);
    return r;
}

// Lambdas without captures convert to the plain function pointer run, so a step gets all it needs
// from surroundings.
struct step {
    const char *name;
    // SetUp skips the step when the running ABI is lower: on ABI 3 the truncate step runs, while
    // those of ABI 4 and 6 are skipped.
    int abi;      // the Landlock ABI that denies it, or 1 for what is left
    int expected; // errno, or 0 for a step that works
    int (*run)(const surroundings &);
};

std::ostream &operator<<(std::ostream &os, const step &s)
{
    return os << s.name;
}

// Steps don't depend on each other's order: each has its own directory, sockets and child, so
// removing or renaming "old" can't spoil another step.
const step steps[] = {
    {"create_a_file", 1, EACCES,
     [](const surroundings &s) {
         return result(::open((s.dir + "/new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600) >= 0);
     }},
    {"open_a_file_for_writing", 1, EACCES,
     [](const surroundings &s) { return result(::open((s.dir + "/old").c_str(), O_WRONLY) >= 0); }},
    {"make_a_directory", 1, EACCES,
     [](const surroundings &s) { return result(::mkdir((s.dir + "/sub").c_str(), 0700) == 0); }},
    {"remove_a_file", 1, EACCES,
     [](const surroundings &s) { return result(::unlink((s.dir + "/old").c_str()) == 0); }},
    {"rename_a_file", 1, EACCES,
     [](const surroundings &s) {
         return result(::rename((s.dir + "/old").c_str(), (s.dir + "/renamed").c_str()) == 0);
     }},
    {"truncate_a_file_by_name", 3, EACCES,
     [](const surroundings &s) { return result(::truncate((s.dir + "/old").c_str(), 0) == 0); }},
    {"execute_a_program", 1, EACCES,
     [](const surroundings &) {
         char *const argv[] = {const_cast<char *>("true"), nullptr};
         ::execve("/bin/true", argv, environ);
         // Reached only when execve fails. Had it worked, the child would have become the other
         // program, whose exit status 0 differs from EACCES.
         return errno;
     }},
    {"connect_a_tcp_socket", 4, EACCES,
     [](const surroundings &s) {
         const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
         sockaddr_in to{};
         to.sin_family = AF_INET;
         to.sin_port = htons(static_cast<std::uint16_t>(s.port));
         to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
         // The port has a listener, so an unrestricted connect succeeds and gives 0 rather than
         // ECONNREFUSED.
         return result(fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0);
     }},
    {"signal_the_parent", 6, EPERM,
     [](const surroundings &) { return result(::kill(::getppid(), 0) == 0); }},
    {"read_a_zone_file_by_its_path", 1, 0, [](const surroundings &s) { return read_file(s.zone); }},
    {"read_a_zone_file_through_dev_fd", 1, 0,
     [](const surroundings &s) { return read_file("/dev/fd/" + std::to_string(s.zone_fd)); }},
    {"write_to_an_inherited_descriptor", 1, 0,
     [](const surroundings &s) { return result(::write(s.inherited_fd, "x", 1) == 1); }},
};

class Sandbox : public ::testing::TestWithParam<step> {
protected:
    void SetUp() override
    {
        if (nuit::landlock_abi() == 0)
            GTEST_SKIP() << "no Landlock here: the kernel lacks it or has it off, or an "
                            "emulator does not pass its calls on";
        if (GetParam().abi > nuit::landlock_abi())
            GTEST_SKIP() << "Landlock ABI " << nuit::landlock_abi() << " here (the kernel's, as "
                         << "far as this build's kernel headers know it) lacks this right, of ABI "
                         << GetParam().abi;
        if (::access(s.zone.c_str(), R_OK) != 0)
            GTEST_SKIP() << "tzdata is not installed: no zone file to read";
        // A writable array, since mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/nuit-sandbox-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        s.dir = tmpl;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the check below.
        std::ofstream(s.dir + "/old") << "old\n";
        ASSERT_EQ(::access((s.dir + "/old").c_str(), R_OK), 0);
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port is still 0, so the kernel picks a free port; getsockname then reads it back for
        // the connecting step.
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        // The kernel completes a connection from the backlog, so no accept is needed.
        ASSERT_EQ(::listen(listener, 1), 0);
        socklen_t len = sizeof at;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &len), 0);
        s.port = ntohs(at.sin_port);
        s.zone_fd = ::open(s.zone.c_str(), O_RDONLY);
        ASSERT_GE(s.zone_fd, 0);
        ASSERT_EQ(::pipe(pipe_fds), 0);
        // The read end stays open too, so the step's write raises no SIGPIPE, and its single byte
        // fits in the empty pipe.
        s.inherited_fd = pipe_fds[1];
    }
    // GoogleTest calls this even after a skip or a failed assertion in SetUp, hence the -1 and
    // empty values that mark what was never made.
    void TearDown() override
    {
        for (const int fd : {listener, s.zone_fd, pipe_fds[0], pipe_fds[1]})
            if (fd >= 0)
                ::close(fd);
        if (!s.dir.empty())
            std::filesystem::remove_all(s.dir);
    }
    surroundings s;
    int listener = -1;
    int pipe_fds[2] = {-1, -1};
};

// The child's status: the step's errno, or 100 when it could not enter
// the sandbox.
TEST_P(Sandbox, TakesAwayAllButReading)
{
    // Landlock restrictions can't be lifted from a process, so only a child enters the sandbox,
    // and the test process keeps the rights that TearDown and later tests need.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit, here and below, ends the child without returning into GoogleTest, which would run
        // TearDown a second time, or flushing stdio buffers copied from the parent.
        if (nuit::sandbox() != nuit::sandbox_result::restricted)
            ::_exit(100);
        ::_exit(GetParam().run(s));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_NE(WEXITSTATUS(status), 100) << "the child was not sandboxed";
    // An exit status keeps only 8 bits, enough for these values: a denied open returns EACCES, 13
    // on Linux, and arrives as 13.
    EXPECT_EQ(WEXITSTATUS(status), GetParam().expected)
        << "errno " << WEXITSTATUS(status) << ": " << strerror(WEXITSTATUS(status));
}

INSTANTIATE_TEST_SUITE_P(Steps, Sandbox, ::testing::ValuesIn(steps),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
