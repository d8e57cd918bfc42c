#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>

// The chest-wall compliance (ml/cmH2O) an analysis window uses, with its controls. Set on the GUI
// thread, read at the next breath on the processing thread.
class ChestWallCompliance
{
public:
    static constexpr int kInitial = 100;

    enum class Answer
    {
        Accepted,
        NotPositive,  // left unchanged
        NotAnInteger, // left unchanged; the caller reports the conversion error
    };

    void Set(int16_t ccw) { value.store(ccw, std::memory_order_relaxed); }
    int Get() const { return value.load(std::memory_order_relaxed); }
    // The up and down buttons; each returns whether the compliance changed. Down stops at 0.
    bool UpClick();
    bool DownClick();
    // A typed answer: only a positive integer is taken.
    Answer AcceptText(std::string_view text);

private:
    std::atomic<int> value{kInitial};
};
