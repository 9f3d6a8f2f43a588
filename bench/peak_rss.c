/* Runs a command with its standard output on OUT and prints its peak
 * resident set in KiB.  A child's peak counts the pages resident when it was
 * forked, before it executed anything: forked from the timer, a program
 * smaller than the timer would be shown at the timer's size.  Forked from
 * this small static program, the figure is the command's own.
 *   peak_rss OUT COMMAND [ARG...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || dup2(out, 1) != 1)
            _exit(126);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return 1;
    printf("%ld\n", ru.ru_maxrss);
    return 0;
}
