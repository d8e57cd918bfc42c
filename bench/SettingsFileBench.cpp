#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "app/MainSettings.h"
#include "platform/IniFile.h"

namespace {

// A settings file with one 10 MB line (a pasted comment) that was written long before the program
// starts; a different one each time, so that every start parses it.
void WriteLongLineSettings(const std::string& path, char filler)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[Config]\r\nCO2unit=0\r\nautoStart=0\r\n[Comments]\r\nComment1=" << std::string(10 << 20, filler)
            << "\r\n[View]\r\nSignal0=0\r\nSignal1=0\r\nSignal2=0\r\nSignal3=1\r\nSignal4=1\r\nSignal11=0\r\n";
    }
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// What the main window reads from its settings at start-up, and the view keys it writes back.
void BM_StartUpSettingsWithALongLine(benchmark::State& state)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/vant_settingsbench_" + std::to_string(::getpid()) + ".ini";
    char filler = 'a';
    for (auto _ : state) {
        state.PauseTiming();
        WriteLongLineSettings(path, filler = filler == 'z' ? 'a' : static_cast<char>(filler + 1));
        state.ResumeTiming();
        TIniFile ini(path);
        MainSettings settings;
        settings.Load(ini);
        for (const char* key : {"Signal0", "Signal1", "Signal2", "Signal11"})
            ini.WriteBool("View", key, false);
        benchmark::DoNotOptimize(settings);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_StartUpSettingsWithALongLine)->Unit(benchmark::kMillisecond);

} // namespace
