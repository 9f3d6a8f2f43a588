#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

temp_dir::temp_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr ? tmp : "/tmp") + "/nuit-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = tmpl;
    // Open to the unprivileged user some tests run as.
    ::chmod(path_.c_str(), 0755);
}

temp_dir::~temp_dir()
{
    const std::string cmd = "rm -rf '" + path_ + "'";
    if (std::system(cmd.c_str()) != 0) {
        // Leftovers in TMPDIR are harmless.
    }
}

void temp_dir::write(const std::string &bytes, const std::string &name) const
{
    std::ofstream f(*this / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + name);
}

void unique_fd::reset()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string read_some(int fd, std::size_t want, int wait_ms)
{
    std::string got;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait_ms) <= 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0)
            break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

bool is_report(const std::string &err, const std::string &message)
{
    static const std::regex stamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
    std::smatch m;
    return std::regex_search(err, m, stamp) && err.substr(m.length()) == message + "\n";
}

const std::vector<std::string> &emulator()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> w;
        const char *const e = std::getenv("NUIT_TEST_EMULATOR");
        std::istringstream in(e != nullptr ? e : "");
        for (std::string word; in >> word;)
            w.push_back(word);
        return w;
    }();
    return words;
}

const std::string &nuit_binary()
{
    static const std::string path = [] {
        const char *const b = std::getenv("NUIT_TEST_BINARY");
        return std::string(b != nullptr && *b != '\0' ? b : NUIT_BINARY);
    }();
    return path;
}

bool static_program(const std::string &binary)
{
    std::ifstream in(binary, std::ios::binary);
    ElfW(Ehdr) eh{};
    if (!in.read(reinterpret_cast<char *>(&eh), sizeof eh) ||
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
        throw std::runtime_error(binary + " is not an ELF file of this target");
    for (int i = 0; i < eh.e_phnum; ++i) {
        ElfW(Phdr) ph{};
        in.seekg(static_cast<std::streamoff>(eh.e_phoff + i * sizeof ph));
        if (!in.read(reinterpret_cast<char *>(&ph), sizeof ph))
            throw std::runtime_error(binary + ": truncated program headers");
        if (ph.p_type == PT_INTERP)
            return false;
    }
    return true;
}

// The null-terminated array of pointers that execve() takes.
static std::vector<char *> c_strings(std::vector<std::string> &v)
{
    std::vector<char *> p;
    p.reserve(v.size() + 1);
    for (auto &s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

bool as_nobody()
{
    return ::geteuid() != 0 ||
           (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

bool nobody_can_run(const std::string &binary)
{
    if (::geteuid() != 0)
        return true;
    const pid_t pid = ::fork();
    if (pid == 0)
        _exit(as_nobody() && ::access(binary.c_str(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool limit(int resource, rlim_t value)
{
    const rlimit lim{value, value};
    return ::setrlimit(resource, &lim) == 0;
}

bool stdout_to(const char *path, int flags)
{
    const int fd = ::open(path, flags, 0644);
    return fd >= 0 && ::dup2(fd, 1) == 1;
}

// The signal's disposition and mask as a parent may leave them; a pending
// one stays pending across the exec while it is blocked.
bool sigpipe(bool ignored, bool blocked, bool pending)
{
    std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    if (blocked && ::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    return !pending || ::raise(SIGPIPE) == 0;
}

[[noreturn]] static void exec_child(const std::string &dir, const run_options &opt, int in, int out,
                                    int err)
{
    // A test ended by its timeout takes its run with it: a run that hangs
    // would go on, orphaned, spinning on a CPU the next tests need.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::chdir(dir.c_str()) != 0)
        _exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (opt.nonblocking_pipe_size > 0)
        ::fcntl(1, F_SETFL, O_NONBLOCK);
    std::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    env.insert(env.end(), opt.env.begin(), opt.env.end());
    // A tracer goes outside the emulator: qemu-user makes the guest's
    // system calls itself, so strace sees nuit's reads and writes as its own.
    std::vector<std::string> args = opt.wrapper;
    args.insert(args.end(), emulator().begin(), emulator().end());
    const bool direct = args.empty();
    args.emplace_back(direct ? "nuit" : opt.binary);
    args.insert(args.end(), opt.args.begin(), opt.args.end());
    std::vector<char *> envp = c_strings(env);
    std::vector<char *> argv = c_strings(args);
    std::vector<unsigned> kept;
    for (const auto &[fd, path] : opt.inherit) {
        const int got = ::open(path.c_str(), O_RDONLY);
        if (got < 0 || (got != fd && (::dup2(got, fd) != fd || ::close(got) != 0)))
            _exit(125);
        kept.push_back(static_cast<unsigned>(fd));
    }
    std::sort(kept.begin(), kept.end());
    // Last, so that a memory limit it sets is not spent here.
    if (opt.in_child && !opt.in_child())
        _exit(125);
    // Only the standard streams and the inherited files go with it,
    // whatever the test runner left open: a limit on descriptors then means
    // what it says.
    unsigned from = 3;
    for (const unsigned fd : kept) {
        if (fd >= from) {
            if (fd > from)
                ::close_range(from, fd - 1, 0);
            from = fd + 1;
        }
    }
    ::close_range(from, ~0U, 0);
    if (direct)
        ::execve(opt.binary.c_str(), argv.data(), envp.data());
    else
        ::execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

child_process spawn_nuit(const std::string &dir, const run_options &opt)
{
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (opt.nonblocking_pipe_size > 0 &&
        ::fcntl(out[1], F_SETPIPE_SZ, opt.nonblocking_pipe_size) < 0)
        throw std::runtime_error("F_SETPIPE_SZ failed");
    // Small enough for the pipe buffer, so this cannot block.
    if (::write(in[1], opt.stdin_bytes.data(), opt.stdin_bytes.size()) !=
        static_cast<ssize_t>(opt.stdin_bytes.size()))
        throw std::runtime_error("stdin write failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0)
        exec_child(dir, opt, in[0], out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    return child_process{pid, in[0], in[1], out[0], err[0], opt.deadline_ms};
}

// Reads stdout and stderr to their end and waits for the child.  A program
// that never ends (one waiting on standard input, say) is killed at its
// deadline, so the test fails instead of hanging.
run_result finish(child_process &c)
{
    run_result r;
    pollfd fds[2] = {{c.out, POLLIN, 0}, {c.err, POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = (c.out >= 0) + (c.err >= 0);
    if (c.out < 0)
        fds[0].fd = -1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(c.deadline_ms);
    while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sink[i]->append(buf, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // A child that closed its streams may still run: it has until the
    // deadline to end.
    int status = 0;
    pid_t ended = 0;
    while (open_fds == 0 && (ended = ::waitpid(c.pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended != c.pid) {
        ::kill(c.pid, SIGKILL);
        ::waitpid(c.pid, &status, 0);
    }
    if (WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
    ::close(c.in_write);
    ::fcntl(c.in_read, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t got;
    while ((got = ::read(c.in_read, buf, sizeof buf)) > 0)
        r.stdin_left.append(buf, static_cast<std::size_t>(got));
    ::close(c.in_read);
    return r;
}

// Waits until the program has filled its output pipe, or has ended, or the
// deadline has come.  A late reader counts from there and not from the
// start: under an emulator and a tracer the start alone can take longer
// than the wait, and the reader would then come early.
static void wait_for_full_pipe(const child_process &c)
{
    const int room = ::fcntl(c.out, F_GETPIPE_SZ);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(c.deadline_ms);
    siginfo_t info{};
    int queued = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (room > 0 && ::ioctl(c.out, FIONREAD, &queued) == 0 && queued >= room)
            return;
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

run_result run_nuit(const std::string &dir, const run_options &opt)
{
    child_process c = spawn_nuit(dir, opt);
    if (opt.late_reader_ms > 0) {
        if (opt.nonblocking_pipe_size > 0)
            wait_for_full_pipe(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(opt.late_reader_ms));
    }
    return finish(c);
}
