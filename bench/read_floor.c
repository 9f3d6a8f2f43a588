/* The read floor: read file.txt to its end in 64 KiB reads and do nothing
 * else.  No filter can do less. */
#include <fcntl.h>
#include <unistd.h>

int main(void)
{
    static char buf[65536];
    ssize_t n;
    int fd = open("file.txt", O_RDONLY);
    if (fd < 0)
        return 1;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        ;
    return n < 0;
}
