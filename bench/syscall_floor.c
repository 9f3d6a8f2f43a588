/* The same-system-calls floor: what nuit must do, with nothing else.  It
 * resets SIGPIPE and ignores SIGXFSZ as nuit does at start, opens file.txt,
 * looks whether standard output is a FIFO or pipe that file.txt reads,
 * enters the sandbox with nuit's system calls (src/sandbox.cpp), makes
 * the reads nuit makes (the unfinished line kept, each read ending on a 4 KiB
 * boundary of the input), looks before the first write whether standard
 * output is file.txt, writes the selected lines with one write each, closes
 * standard output, looking at the result, and closes the file.  It does not
 * search: the lines to write are given as arguments, OFFSET:LENGTH of each
 * line and its LF in the file, in order, as the benchmark finds them
 * beforehand.  Like nuit it keeps the unfinished line just below a 64-byte
 * boundary, so that each read lands aligned (the kernel's copy to an odd
 * address is slower).  It is built like nuit, a PIE that loads the C
 * library alone, so that both pay the same start-up. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/landlock.h>

enum { cap = 65536, page = 4096 };

int main(int argc, char **argv)
{
    static _Alignas(64) char mem[cap + 64];
    char *buf = mem;           /* the unfinished line, then the read */
    size_t keep = 0;           /* the unfinished line's length */
    unsigned long long at = 0; /* the file offset of buf[0] */
    unsigned long long taken = 0;
    int next = 1;
    sigset_t set;

    signal(SIGPIPE, SIG_IGN);
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &set, NULL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);
    int fd = open("file.txt", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    struct stat out, in;
    if (fstat(1, &out) == 0 && S_ISFIFO(out.st_mode) && fstat(fd, &in) == 0 &&
        out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
        close(fd);
        return 1;
    }
    /* nuit's sandbox, call for call; which rights it hands over costs
     * nothing more. */
    if (syscall(SYS_landlock_create_ruleset, NULL, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0) {
        struct landlock_ruleset_attr attr = {.handled_access_fs = LANDLOCK_ACCESS_FS_EXECUTE |
                                                                  LANDLOCK_ACCESS_FS_WRITE_FILE};
        long ruleset = syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0U);
        if (ruleset >= 0) {
            prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
            syscall(SYS_landlock_restrict_self, (int)ruleset, 0U);
            close((int)ruleset);
        }
    }
    for (;;) {
        size_t want = cap - keep;
        if ((taken + want) % page < want)
            want -= (taken + want) % page;
        ssize_t n = read(fd, buf + keep, want);
        if (n <= 0)
            break;
        taken += (unsigned long long)n;
        size_t have = keep + (size_t)n;
        while (next < argc) {
            char *colon;
            unsigned long long off = strtoull(argv[next], &colon, 10);
            size_t len = strtoull(colon + 1, NULL, 10);
            if (off + len > at + have)
                break;
            if (next == 1) {
                if (fstat(1, &out) == 0 && S_ISREG(out.st_mode) && fstat(fd, &in) == 0 &&
                    out.st_dev == in.st_dev && out.st_ino == in.st_ino)
                    return 1;
            }
            if (write(1, buf + (off - at), len) < 0)
                return 1;
            ++next;
        }
        const char *lf = memrchr(buf, '\n', have);
        size_t done = lf != NULL ? (size_t)(lf - buf) + 1 : 0;
        keep = have - done;
        char *to = mem + (64 - keep % 64) % 64;
        memmove(to, buf + done, keep);
        buf = to;
        at += done;
    }
    if (close(1) != 0 && errno != EBADF)
        return 1;
    close(fd);
    return 0;
}
