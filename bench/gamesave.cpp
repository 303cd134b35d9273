// The game's save against the file write under it: UserData.Save of a free-play record (the
// record packed, stored in its table, compressed into the archive, written to a temporary file
// that is flushed, renamed over the save and its folder flushed) against writing and flushing a
// file of the same size in the same folder, the two interleaved in one benchmark (counter
// x_plain, goal: at most 1.5x). The console is silenced, so the save's log line does not
// measure the terminal. The plain write on its own, the packing alone and the atomic write
// alone show where the time goes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "game/SaveFile.h"
#include "game/SaveFixtures.h"
#include "game/UserData.h"
#include "platform/ios/PlatformInfo.h"

namespace
{
std::string s_Folder;

int SilentConsole(int, const char*, va_list)
{
    return 0;
}

size_t SaveFileSize()
{
    struct stat info;
    return stat((s_Folder + "/UserData.save").c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

bool WritePlainFile(const std::string& path, const std::vector<char>& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return written;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}
} // namespace

// The goal's ratio: each iteration saves once and writes the plain file once, so both sides
// meet the same state of the disk (a flush's time moves a lot from second to second on a
// shared machine, and two benchmarks run one after the other read that as the ratio).
// Counters: x_plain = save / plain write, save_us, plain_us.
static void BM_UserDataSave(benchmark::State& state)
{
    SetConsolePrintCallback(&SilentConsole);
    // One save first: the plain file then has the size of the saves timed.
    UserData::Save();
    const std::vector<char> bytes(SaveFileSize(), 'x');
    const std::string path = s_Folder + "/plain.bin";
    double save = 0.0, plain = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        UserData::Save();
        const auto middle = std::chrono::steady_clock::now();
        if (!WritePlainFile(path, bytes))
            state.SkipWithError("the plain write failed");
        const auto end = std::chrono::steady_clock::now();
        save += Seconds(middle - start);
        plain += Seconds(end - middle);
    }
    SetConsolePrintCallback(nullptr);
    state.counters["bytes"] = double(SaveFileSize());
    state.counters["x_plain"] = plain > 0.0 ? save / plain : 0.0;
    state.counters["save_us"] = save * 1e6 / double(state.iterations());
    state.counters["plain_us"] = plain * 1e6 / double(state.iterations());
}
BENCHMARK(BM_UserDataSave)->Unit(benchmark::kMicrosecond);

static void BM_WriteAndSyncFile(benchmark::State& state)
{
    const std::vector<char> bytes(SaveFileSize(), 'x');
    const std::string path = s_Folder + "/plain.bin";
    for (auto _ : state)
    {
        if (!WritePlainFile(path, bytes))
            state.SkipWithError("the plain write failed");
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_WriteAndSyncFile)->Unit(benchmark::kMicrosecond);

// Where the difference lies: the file's bytes made from the record (no file), and the same
// bytes through the atomic write alone (a second flush, the folder's, is its price).
static void BM_UserDataPackOnly(benchmark::State& state)
{
    TalvexString* key = TalvexStringNew(kUserDataTableKey);
    TalvexString* password = UserData::savePassword();
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveFile_Pack(key, password, UserData::instance()->data));
}
BENCHMARK(BM_UserDataPackOnly)->Unit(benchmark::kMicrosecond);

static void BM_AtomicWriteOnly(benchmark::State& state)
{
    const std::vector<char> bytes(SaveFileSize(), 'x');
    const std::string path = s_Folder + "/plain.bin";
    for (auto _ : state)
    {
        if (!WriteFileAtomically(path, bytes.data(), bytes.size(), nullptr))
            state.SkipWithError("the atomic write failed");
    }
}
BENCHMARK(BM_AtomicWriteOnly)->Unit(benchmark::kMicrosecond);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll"});
    // On the disk the build is on: a memory file system would measure no flush at all.
    char pattern[] = "kyrel-bench-save-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        s_Folder = std::filesystem::current_path().string() + "/" + pattern;
    SetDocumentsPath(s_Folder);
    SetConsolePrintCallback(&SilentConsole);
    SaveFixtures_WriteFreePlay();
    SetConsolePrintCallback(nullptr);
}

void BenchTearDown()
{
    unlink((s_Folder + "/UserData.save").c_str());
    unlink((s_Folder + "/plain.bin").c_str());
    rmdir(s_Folder.c_str());
    SetDocumentsPath("");
}
