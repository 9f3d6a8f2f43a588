// Runs the built program as a user would: in a directory of the test's
// own, with chosen standard streams, arguments and environment.
#ifndef NUIT_TESTS_RUN_PROGRAM_H
#define NUIT_TESTS_RUN_PROGRAM_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

// A fresh directory under TMPDIR, removed with everything in it.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // Writes file.txt (or another name) with exactly these bytes.
    void write(const std::string &bytes, const std::string &name = "file.txt") const;

private:
    std::string path_;
};

// A file descriptor closed when it goes out of scope, or by reset().
class unique_fd {
public:
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(const unique_fd &) = delete;
    unique_fd &operator=(const unique_fd &) = delete;
    ~unique_fd() { reset(); }
    int get() const { return fd_; }
    void reset();

private:
    int fd_;
};

// The emulator that every run goes through, from NUIT_TEST_EMULATOR (e.g.
// "qemu-x86_64 -cpu Nehalem", or "qemu-aarch64" for a cross build), split
// at blanks; empty to run natively.
const std::vector<std::string> &emulator();

// The nuit under test: the one NUIT_TEST_BINARY names when it is set (the
// package's tests name the installed /usr/bin/nuit), this build's otherwise.
const std::string &nuit_binary();

// True when binary names no program interpreter: a static nuit, which the
// kernel starts without the loader opening a library.
bool static_program(const std::string &binary);

struct run_options {
    std::string binary = nuit_binary(); // nuit, or a build of it around another expression
    std::vector<std::string> wrapper;   // e.g. strace and its flags, run before
                                        // the emulator and nuit
    std::vector<std::string> args;
    std::vector<std::string> env; // added to a minimal environment
    std::string stdin_bytes;
    // Standard output is a pipe of this many bytes, non-blocking on the
    // program's side; 0 for an ordinary pipe.
    int nonblocking_pipe_size = 0;
    // run_nuit reads the output only after this long; with a non-blocking
    // pipe, this long after the program has filled it.
    int late_reader_ms = 0;
    // A run still going after this long is killed (r.signal is SIGKILL),
    // so that a program that never ends fails its test instead of hanging.
    int deadline_ms = 60000;
    // Files the program inherits, each opened read-only on its descriptor
    // (standard input's, or one above 2) before in_child runs.
    std::vector<std::pair<int, std::string>> inherit;
    // Runs in the child after the standard streams are set and before the
    // exec: to change a stream, a limit, the signals or the user.  Only
    // async-signal-safe calls belong here.  Returns false to give up.
    std::function<bool()> in_child;
};

// Set-ups for in_child, which can be chained with &&.
bool as_nobody();                            // uid and gid 65534, no groups
bool limit(int resource, rlim_t value);      // setrlimit, soft and hard
bool stdout_to(const char *path, int flags); // standard output opened so
bool sigpipe(bool ignored, bool blocked, bool pending = false);

// False when as_nobody() would leave a program unable to run binary: a
// build in folders that only root may enter (made under umask 077, say).
bool nobody_can_run(const std::string &binary);

struct run_result {
    std::string out;
    std::string err;
    int status = -1;        // exit status, or -1 when ended by a signal
    int signal = 0;         // the signal that ended it
    std::string stdin_left; // what the program left unread on stdin
};

// A started program: its pid, both ends of its standard input's pipe (the
// write end stays open, so a program that read it would wait), and the read
// ends of its standard output (-1 unless piped) and standard error.
struct child_process {
    int pid;
    int in_read;
    int in_write;
    int out;
    int err;
    int deadline_ms;
};

child_process spawn_nuit(const std::string &dir, const run_options &opt = {});
run_result finish(child_process &c);
run_result run_nuit(const std::string &dir, const run_options &opt = {});

// True when err is one fatal report line: "YYYY/MM/DD HH:MM:SS " + message.
bool is_report(const std::string &err, const std::string &message);

std::string read_file(const std::string &path);

// What fd gives, up to `want` bytes or its end, waiting up to wait_ms (by
// default a generous deadline) for each piece; 0 takes only what waits.
std::string read_some(int fd, std::size_t want = std::string::npos, int wait_ms = 20000);

#endif
