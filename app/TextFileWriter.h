#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One text export on disk: Windows-1252, written through a buffer. Every write and the close are
// checked, and a failure stays recorded until the file is closed, so a file that is short of its
// lines is never taken for whole.
class TextFileWriter
{
public:
    // How a whole export went.
    enum class Outcome
    {
        Written,
        NotCreated,  // nothing was written
        WriteFailed, // the file exists but lacks some of its lines
    };

    TextFileWriter() = default;
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Creates the file, replacing one of that name (the user has confirmed that), and holds it
    // locked; false when it cannot be created, is held by another writer, is a pipe or is a
    // symbolic link.
    bool Create(const std::string& fileName);
    // UTF-8 text, converted to the code page. Writes nothing and returns false when no file is open
    // or a write has already failed.
    bool Write(std::string_view text);
    // True when the file was created and every write and the close succeeded.
    bool Close();
    bool IsOpen() const { return fd >= 0; }
    bool HasFailed() const { return failed; }

    // Seconds of a sample index (256 per second) with 0..8 decimals, at most 10 significant digits,
    // the rest written as 0; rounded half away from zero, as every value text of the program.
    static std::string SampleTimeText(uint32_t sampleIndex, int decimals);

private:
    bool Flush();

    int fd = -1;
    bool failed = false;
    std::string pending;
};
