#pragma once
// Another process holding a file's or folder's lock, as a second player on the same documents
// folder or a writer still at work would: a child that takes the lock and waits until killed.
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lockholder
{
// Answers once the child holds the lock (-1 when it could not start).
inline pid_t HoldLockInAChild(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = open(path.c_str(), O_RDONLY);
        const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    close(ready[1]);
    const bool told = read(ready[0], &held, 1) == 1;
    close(ready[0]);
    EXPECT_TRUE(told && held == 1) << path;
    return child;
}

// Ends the child as a kill does, and waits for it.
inline void KillLockHolder(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}
} // namespace lockholder
