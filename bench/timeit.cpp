// Times commands side by side: every round runs each command once, in an
// order that rotates from round to round, so that drift in the machine's
// speed falls on all of them alike.  Standard output goes to a regular file
// (SINK=file, the default) or to a pipe that this program drains (SINK=pipe),
// never to /dev/null: GNU grep notices /dev/null and stops at the first
// match.  A pipe whose reader waits costs the writer a wake-up per write,
// which a tool that writes each line at once pays per selected line.
//
//   timeit ROUNDS DIR LABEL[@DIR]=COMMAND...
//
// COMMAND is split at blanks and run in DIR, or in the command's own DIR.  Prints, for each
// command, the median wall time in milliseconds, the peak RSS in KiB, and the size and a hash of
// its output, which must agree between commands that should agree.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct command {
    std::string label;
    std::string dir;
    std::vector<std::string> argv;
    std::vector<double> ms;
    long max_rss_kib = 0;
    unsigned long long out_bytes = 0;
    unsigned long long out_hash = 0;
    int status = 0;
};

bool to_pipe = false;
std::string sink_path;

void hash_into(int fd, unsigned long long &bytes, unsigned long long &hash)
{
    static char buf[1 << 16];
    ssize_t n;
    bytes = 0;
    hash = 1469598103934665603ull;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        bytes += static_cast<unsigned long long>(n);
        for (ssize_t i = 0; i < n; ++i)
            hash = (hash ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
    }
}

void run_once(command &c)
{
    const std::string &dir = c.dir;
    int fds[2];
    if (to_pipe) {
        if (pipe(fds) != 0)
            std::exit(1);
    } else {
        fds[0] = -1;
        fds[1] = open(sink_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fds[1] < 0)
            std::exit(1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(fds[1], 1);
        if (fds[0] >= 0)
            close(fds[0]);
        close(fds[1]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        std::vector<char *> argv;
        argv.reserve(c.argv.size() + 1);
        for (auto &a : c.argv)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    unsigned long long bytes = 0, hash = 0;
    if (to_pipe) {
        hash_into(fds[0], bytes, hash);
        close(fds[0]);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const auto t1 = std::chrono::steady_clock::now();
    if (!to_pipe) {
        const int fd = open(sink_path.c_str(), O_RDONLY);
        hash_into(fd, bytes, hash);
        close(fd);
    }
    c.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    c.max_rss_kib = std::max(c.max_rss_kib, ru.ru_maxrss);
    c.out_bytes = bytes;
    c.out_hash = hash;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: timeit ROUNDS DIR LABEL[@DIR]=COMMAND...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string dir = argv[2];
    const char *sink = std::getenv("SINK");
    to_pipe = sink != nullptr && std::string(sink) == "pipe";
    const char *out = std::getenv("SINK_FILE");
    sink_path = out != nullptr ? out : dir + "/../timeit-output";
    std::vector<command> cmds;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        command c;
        c.label = arg.substr(0, eq);
        c.dir = dir;
        if (const auto at = c.label.find('@'); at != std::string::npos) {
            c.dir = c.label.substr(at + 1);
            c.label.resize(at);
        }
        std::istringstream words(arg.substr(eq + 1));
        for (std::string w; words >> w;)
            c.argv.push_back(w);
        cmds.push_back(std::move(c));
    }
    // One warm-up round, not counted: the file comes into the page cache.
    for (auto &c : cmds) {
        run_once(c);
        c.ms.clear();
    }
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < cmds.size(); ++i)
            run_once(cmds[(i + static_cast<std::size_t>(r)) % cmds.size()]);
    if (!to_pipe)
        unlink(sink_path.c_str());
    for (const auto &c : cmds)
        std::printf("%s\t%.3f\t%ld\t%llu\t%016llx\t%d\n", c.label.c_str(), median(c.ms),
                    c.max_rss_kib, c.out_bytes, c.out_hash, c.status);
    return 0;
}
