#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Sequential reads of a study file through a buffer; counts the bytes consumed in a counter that
// other threads may read for the load's progress.
class StudyFileInput
{
public:
    StudyFileInput(int fd, std::atomic<uint64_t>& counter);

    // False when the file ends first or cannot be read.
    bool Read(void* destination, uint64_t size);
    // Past what is buffered, the file is sought, never read: a record may be nearly 4 GB.
    bool Skip(uint64_t size);
    uint64_t Offset() const { return counter.load(std::memory_order_relaxed); }

private:
    bool Fill();
    void Consume(uint64_t n);

    int fd;
    std::atomic<uint64_t>& counter;
    std::vector<uint8_t> buffer;
    size_t position = 0;
    size_t end = 0;
};
