/* The one-write-per-line floor: read file.txt in 64 KiB reads and write
 * every line, LF included, with one write each.  This is the cost of the
 * output contract when every line is selected. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    static char buf[65536];
    size_t have = 0;
    int fd = open("file.txt", O_RDONLY);
    if (fd < 0)
        return 1;
    for (;;) {
        ssize_t n = read(fd, buf + have, sizeof buf - have);
        if (n <= 0)
            break;
        have += (size_t)n;
        char *p = buf, *nl;
        const char *const end = buf + have;
        while ((nl = memchr(p, '\n', (size_t)(end - p))) != NULL) {
            if (write(1, p, (size_t)(nl - p + 1)) < 0)
                return 1;
            p = nl + 1;
        }
        have = (size_t)(end - p);
        memmove(buf, p, have);
        if (have == sizeof buf)
            return 1;
    }
    if (have > 0) {
        buf[have] = '\n';
        if (have < sizeof buf && write(1, buf, have + 1) < 0)
            return 1;
    }
    return 0;
}
