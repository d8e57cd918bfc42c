/*
 * Tests how much memory the process can still use. AvailableMemoryBytes starts from the meminfo
 * MemAvailable line and, when the process's cgroup or one above it has a memory limit, lowers the
 * result to what that limit still allows. File reads go through an injected ReadSystemFile, so
 * each case supplies the meminfo, mountinfo, process-cgroup and controller files of a v1, v2 or
 * hybrid system as a path-to-text map. Each case checks both the byte count and whether
 * MemoryLimitLeft reports a limit.
 */
#include "platform/SystemMemory.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

constexpr uint64_t kMB = 1024 * 1024;

// Mount lines of a pure cgroup v2 system and of one with both kinds (v1 memory controller).
const std::string kV2Mounts = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// In the hybrid layout the memory controller is mounted as v1 under /sys/fs/cgroup/memory, while
// the cgroup2 mount at unified carries no memory files, so the v1 files must be used.
const std::string kHybridMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "37 32 0:34 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// MemAvailable is given in MB and written in kB: 20000 MB becomes 20480000 kB.
std::string Meminfo(uint64_t availableMB)
{
    return "MemTotal:       24576000 kB\nMemFree:        20000000 kB\nMemAvailable:   " +
           std::to_string(availableMB * 1024) + " kB\nBuffers:           1234 kB\n";
}

// A controller file value in bytes: Bytes(300) is 314572800 followed by a newline.
std::string Bytes(uint64_t mb) { return std::to_string(mb * kMB) + "\n"; }

} // namespace

TEST(SystemMemory, AvailableMemoryIsReadFromTheMeminfoText)
{
    EXPECT_EQ(AvailableMemoryBytes("MemTotal:       24576000 kB\nMemFree:        20000000 kB\n"
                                   "MemAvailable:   22334455 kB\nBuffers:           1234 kB\n"),
              22334455ull * 1024);
    // Without a MemAvailable line, or with no number on it, the result is 0.
    EXPECT_EQ(AvailableMemoryBytes("MemTotal:       24576000 kB\n"), 0u); // an old kernel's
    EXPECT_EQ(AvailableMemoryBytes("MemAvailable: kB\n"), 0u);
    // This call reads the running machine's files instead of a supplied map.
    EXPECT_GT(AvailableMemoryBytes(), 0u); // this machine's
}

// In a container or a session with a memory limit, MemAvailable is the host's: what the limit of
// the process's group (or of one above it) still allows is less, and that is what the process gets.
TEST(SystemMemory, AMemoryLimitOfTheProcessGroupBoundsWhatIsAvailable)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        uint64_t expected; // AvailableMemoryBytes
        bool limited;        // MemoryLimitLeft says a limit is set
    };
    // The host side offers 20000 MB unless a case supplies its own meminfo.
    const std::string meminfo = Meminfo(20000);
    // Expected values are the smallest room left along the group's path, capped by MemAvailable.
    // The own group leaves 2048 − 300 = 1748 MB. Above it, 4096 − 300 = 3796 loses to the parent's
    // 1024 − 1000 = 24. At the root the room is 512 − 112 = 400. 8000 − 100 MB of room but 700
    // available gives 700. Inactive file pages are added back: on v2, 1000 − 900 + 700 = 800. On
    // v1, 3000 − 1000 + total_inactive_file 500 = 2500, ignoring inactive_file.
    const Case cases[] = {
        {"no group files", {{"/proc/meminfo", meminfo}}, 20000 * kMB, false},
        {"v2 without a limit",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/user.slice/session-2.scope\n"},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.max", "max\n"},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.current", Bytes(300)}},
         20000 * kMB, false},
        {"v2 limit of the process's group",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/user.slice/session-2.scope\n"},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.max", Bytes(2048)},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.current", Bytes(300)}},
         1748 * kMB, true},
        {"v2 limit of a group above it",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/user.slice/session-2.scope\n"},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.max", Bytes(4096)},
          {"/sys/fs/cgroup/user.slice/session-2.scope/memory.current", Bytes(300)},
          {"/sys/fs/cgroup/user.slice/memory.max", Bytes(1024)},
          {"/sys/fs/cgroup/user.slice/memory.current", Bytes(1000)}},
         24 * kMB, true},
        {"v2 container at its root",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/\n"},
          {"/sys/fs/cgroup/memory.max", Bytes(512)},
          {"/sys/fs/cgroup/memory.current", Bytes(112)}},
         400 * kMB, true},
        {"file pages not in use count as free",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", Bytes(1000)},
          {"/sys/fs/cgroup/app/memory.current", Bytes(900)},
          {"/sys/fs/cgroup/app/memory.stat",
           "anon 104857600\nfile 838860800\nactive_file 104857600\ninactive_file " + std::to_string(700 * kMB) +
               "\n"}},
         800 * kMB, true},
        {"v1 limit in a hybrid mount",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kHybridMounts},
          {"/proc/self/cgroup", "9:name=systemd:/\n4:memory:/process_api/d998\n1:cpu,cpuacct:/\n0::/\n"},
          {"/sys/fs/cgroup/memory/process_api/d998/memory.limit_in_bytes", Bytes(3000)},
          {"/sys/fs/cgroup/memory/process_api/d998/memory.usage_in_bytes", Bytes(1000)},
          {"/sys/fs/cgroup/memory/process_api/d998/memory.stat",
           "cache 100\ninactive_file 999999999\ntotal_inactive_file " + std::to_string(500 * kMB) + "\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(9000)}},
         2500 * kMB, true},
        {"v1 without a limit",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kHybridMounts},
          {"/proc/self/cgroup", "4:memory:/process_api/d998\n0::/\n"},
          {"/sys/fs/cgroup/memory/process_api/d998/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/process_api/d998/memory.usage_in_bytes", Bytes(1000)}},
         20000 * kMB, false},
        {"limit larger than MemAvailable",
         {{"/proc/meminfo", Meminfo(700)},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", Bytes(8000)},
          {"/sys/fs/cgroup/app/memory.current", Bytes(100)}},
         700 * kMB, true},
        {"mount of a part of the hierarchy",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", "50 40 0:26 /kubepods/pod1 /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"},
          {"/proc/self/cgroup", "0::/kubepods/pod1/ctr\n"},
          {"/sys/fs/cgroup/ctr/memory.max", Bytes(256)},
          {"/sys/fs/cgroup/ctr/memory.current", Bytes(56)}},
         200 * kMB, true},
        {"unreadable meminfo, known limit",
         {{"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", Bytes(64)},
          {"/sys/fs/cgroup/app/memory.current", Bytes(32)}},
         32 * kMB, true},
        // Used up: nothing left, which is not "not known".
        {"limit used up",
         {{"/proc/meminfo", meminfo},
          {"/proc/self/mountinfo", kV2Mounts},
          {"/proc/self/cgroup", "0::/app\n"},
          {"/sys/fs/cgroup/app/memory.max", Bytes(100)},
          {"/sys/fs/cgroup/app/memory.current", Bytes(120)}},
         1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any path missing from the case's map reads as nullopt, standing for a file that cannot
        // be read.
        const ReadSystemFile read = [&c](const std::string& path) -> std::optional<std::string> {
            const auto it = c.files.find(path);
            return it == c.files.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        // The v1 value 9223372036854771712 counts as no limit, so the host's figure stands. A
        // mount whose root is /kubepods/pod1 maps the group /kubepods/pod1/ctr to
        // /sys/fs/cgroup/ctr, leaving 256 − 56 = 200. With meminfo unreadable, the limit alone
        // gives 32 MB. An overspent limit yields 1 byte, since 0 is reserved for "not known".
        EXPECT_EQ(AvailableMemoryBytes(read), c.expected);
        // A limit counts as set even when it is used up, so MemoryLimitLeft still has a value
        // then.
        EXPECT_EQ(MemoryLimitLeft(read).has_value(), c.limited);
    }
}
