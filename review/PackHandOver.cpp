#include "review/PackHandOver.h"

#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#include <emmintrin.h>
#define VANT_STREAM_STORES 1
#endif

#include "acquisition/Pack.h"

namespace {

// Frames per hand-over, and runs under way at once: enough to keep both threads busy.
constexpr size_t kRunFrames = 2048;
constexpr size_t kRunsUnderWay = 8;
// A pack adds at most its samples and the device-type announcement.
constexpr size_t kRunCapacity = kRunFrames + 2 * (Block::kSamples + 1);

static_assert(sizeof(ReplayFrame) % 8 == 0 && alignof(ReplayFrame) <= 16);

// Copies frames to where the other thread reads them past this thread's caches: each line then
// crosses over once, instead of coming back for every run that reuses the memory. Put fences them
// before the run is handed over.
void StreamFrames(ReplayFrame* to, const ReplayFrame* from, size_t count)
{
#ifdef VANT_STREAM_STORES
    auto* out = reinterpret_cast<long long*>(to);
    const auto* in = reinterpret_cast<const long long*>(from);
    for (size_t i = 0; i < count * sizeof(ReplayFrame) / 8; ++i)
        _mm_stream_si64(out + i, in[i]);
#else
    std::memcpy(to, from, count * sizeof(ReplayFrame));
#endif
}

void FenceStreamedFrames()
{
#ifdef VANT_STREAM_STORES
    _mm_sfence();
#endif
}

} // namespace

PackRun::PackRun() : frames(new ReplayFrame[kRunCapacity]) {}

void PackRun::EndPack(std::vector<ReplayFrame>& staging, uint64_t bytes)
{
    StreamFrames(frames.get() + frameCount, staging.data(), staging.size());
    frameCount += staging.size();
    staging.clear();
    packs.push_back({records.size(), frameCount, bytes});
}

bool PackRun::Full() const { return frameCount >= kRunFrames; }

void PackRun::Clear()
{
    records.clear();
    frameCount = 0;
    packs.clear();
}

void PackHandOver::Put(std::unique_ptr<PackRun> run)
{
    if (run->packs.empty())
        return;
    FenceStreamedFrames();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return cancelled || runs.size() < kRunsUnderWay; });
    if (!cancelled)
        runs.push_back(std::move(run));
    changed.notify_all();
}

void PackHandOver::Cancel()
{
    std::lock_guard lock(mutex);
    cancelled.store(true, std::memory_order_release);
    changed.notify_all();
}

void PackHandOver::Close()
{
    std::lock_guard lock(mutex);
    closed = true;
    changed.notify_all();
}

void PackHandOver::Recycle(std::unique_ptr<PackRun> run)
{
    run->Clear();
    std::lock_guard lock(mutex);
    spare.push_back(std::move(run));
}

std::unique_ptr<PackRun> PackHandOver::Fresh()
{
    {
        std::lock_guard lock(mutex);
        if (!spare.empty()) {
            std::unique_ptr<PackRun> run = std::move(spare.back());
            spare.pop_back();
            return run;
        }
    }
    return std::make_unique<PackRun>();
}

std::unique_ptr<PackRun> PackHandOver::Take()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return closed || !runs.empty(); });
    if (runs.empty())
        return nullptr;
    std::unique_ptr<PackRun> run = std::move(runs.front());
    runs.pop_front();
    changed.notify_all();
    return run;
}
