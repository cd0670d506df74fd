/* io_writes OUT COMMAND [ARGS...]: runs COMMAND as a child and writes the disk-write counters of
 * its process to the file OUT, then exits as COMMAND did (128 + N when signal N ended it).
 *
 * The counters are the lines write_bytes and cancelled_write_bytes of the child's /proc/PID/io
 * (they cover all its threads and any children it reaped). They are read once the child has
 * exited but before it is reaped, when they are final and the file still exists: waitid() with
 * WNOWAIT leaves the child a zombie until waitpid(). Compiled by bench/run.sh at run time. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

static int starts_with(const char *line, const char *prefix) {
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

/* Leaves OUT empty when the counters cannot be read (the table then shows "-"). */
static void save_counters(pid_t pid, const char *out_path) {
    char path[64], line[256];
    FILE *out = fopen(out_path, "w");
    snprintf(path, sizeof path, "/proc/%d/io", (int)pid);
    FILE *in = fopen(path, "r");
    while (in && out && fgets(line, sizeof line, in)) {
        if (starts_with(line, "write_bytes:") || starts_with(line, "cancelled_write_bytes:"))
            fputs(line, out);
    }
    if (in)
        fclose(in);
    if (out)
        fclose(out);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: io_writes OUT COMMAND [ARGS...]\n");
        return 2;
    }
    pid_t pid = fork();
    if (pid < 0) {
        perror("io_writes: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        fprintf(stderr, "io_writes: %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    siginfo_t info;
    while (waitid(P_PID, (id_t)pid, &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            perror("io_writes: waitid");
            return 1;
        }
    }
    save_counters(pid, argv[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
