#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

// The chest-wall compliance (ml/cmH2O) an analysis window uses, with its controls. Set on the GUI
// thread, read at the next breath on the processing thread.
//
// A change is forwarded to the other window as a 16-bit value, so the controls never go beyond
// what that carries: both windows always hold the same compliance.
class ChestWallCompliance
{
public:
    static constexpr int kInitial = 100;
    static constexpr int kLargest = std::numeric_limits<int16_t>::max();

    enum class Answer
    {
        Accepted,
        NotPositive,  // left unchanged
        TooLarge,     // above kLargest; left unchanged, the caller reports it
        NotAnInteger, // left unchanged; the caller reports the conversion error
    };

    void Set(int16_t ccw) { value.store(ccw, std::memory_order_relaxed); }
    int Get() const { return value.load(std::memory_order_relaxed); }
    // The up and down buttons; each returns whether the compliance changed. Down stops at 0, up
    // at kLargest.
    bool UpClick();
    bool DownClick();
    // A typed answer: only an integer from 1 to kLargest is taken.
    Answer AcceptText(std::string_view text);

private:
    std::atomic<int> value{kInitial};
};
