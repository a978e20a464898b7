// Runs one program and reports what the whole process cost: its peak
// resident size and its CPU time (user + system), on one line of standard
// output, "peak_kib N cpu_s S".  A process's peak as the system reports it
// to a parent is at least the peak of the process that started it (the
// start shares or copies the starter's memory before the program is
// loaded), so a benchmark holding its files in memory starts its measured
// programs through this small one.  Exit code: the program's own, 127 when
// it could not be started or did not end by itself, 2 for a wrong command
// line.
//
//   kel_peak_run PROGRAM [ARGUMENT...]

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kel_peak_run PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) return 127;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return 127;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("peak_kib %ld cpu_s %.6f\n", usage.ru_maxrss, cpu);
    return WEXITSTATUS(status);
}
