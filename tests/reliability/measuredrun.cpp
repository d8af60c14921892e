// measuredrun REPORT PROGRAM [ARGUMENT...]
//
// Runs PROGRAM as a child, waits for it and writes "<peak resident KiB> <milliseconds>" to the
// file REPORT; standard input and output are the child's. Exits as the child did (128 + the
// signal that ended it).
//
// The kernel's peak for a process (ru_maxrss) starts from the resident memory its parent had
// when it forked and keeps it through exec: a test process of some hundred megabytes would
// hide the peak of a small program it starts. This program has no libraries to speak of, so
// the peak wait4() gives for its child is the child's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measuredrun REPORT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("measuredrun: fork");
        return 2;
    }
    if (child == 0) {
        execv(argv[2], argv + 2);
        std::perror("measuredrun: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("measuredrun: wait4");
        return 2;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (FILE *report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld %lld\n", usage.ru_maxrss,
                     static_cast<long long>(elapsed.count()));
        std::fclose(report);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
