// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-run-traced PROGRAM [ARGS...]: runs a program as a debugger would, for the tests of what a program does when a
// debugger is attached. The child asks to be traced before it starts the program; this parent lets every stop go on,
// handing the stopping signal back to the program (except the tracer's own trap after the start), until the program
// ends. Exits with the program's exit code, 128 + the signal's number when a signal ended it, or 2 when the program
// cannot be started.
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "Usage: korva-run-traced PROGRAM [ARGS...]\n");
        return 2;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        std::perror("korva-run-traced: fork");
        return 2;
    }
    if (child == 0)
    {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
        {
            std::perror("korva-run-traced: ptrace");
            _exit(2);
        }
        execvp(argv[1], argv + 1);
        std::perror("korva-run-traced: exec");
        _exit(2);
    }
    int status = 0;
    while (waitpid(child, &status, 0) == child)
    {
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        if (WIFSTOPPED(status))
        {
            const int stopSignal = WSTOPSIG(status);
            const long forward = stopSignal == SIGTRAP ? 0 : stopSignal;
            ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(forward));
        }
    }
    std::perror("korva-run-traced: waitpid");
    return 2;
}
