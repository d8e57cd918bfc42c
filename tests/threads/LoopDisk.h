#pragma once
// A file system of its own on a loop device, which a test can freeze: a disk that stops answering,
// as a USB disk that sleeps or a share that stalls. It needs the superuser, a loop device and
// util-linux; where one is missing, Why() says so and the test is skipped.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

class LoopDisk
{
public:
    // The image and the mount point go below under, which exists.
    explicit LoopDisk(const std::filesystem::path& under) : image(under / "disk.img"), mount(under / "disk")
    {
        if (::geteuid() != 0) {
            why = "not the superuser";
            return;
        }
        std::error_code ignored;
        std::filesystem::create_directories(mount, ignored);
        if (!Run("truncate -s 64M " + Quoted(image)) || !Run("mkfs.ext4 -q -F " + Quoted(image)) ||
            !Run("mount -o loop " + Quoted(image) + " " + Quoted(mount))) {
            why = "no loop file system could be mounted here";
            return;
        }
        mounted = true;
    }
    ~LoopDisk()
    {
        if (!mounted)
            return;
        Thaw();
        Run("umount -l " + Quoted(mount)); // lazily: a test that failed may still hold a file there
    }
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& Why() const { return why; }
    const std::filesystem::path& Path() const { return mount; }
    bool Freeze()
    {
        frozen = Run("fsfreeze -f " + Quoted(mount));
        return frozen;
    }
    bool Thaw()
    {
        if (frozen)
            frozen = !Run("fsfreeze -u " + Quoted(mount));
        return !frozen;
    }

private:
    static std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    std::filesystem::path image;
    std::filesystem::path mount;
    std::string why;
    bool mounted = false;
    bool frozen = false;
};
