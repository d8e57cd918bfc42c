/*
 * Checks that a study's breath and occlusion lists can be read on one thread while another appends
 * to them. A writer thread pushes 60 breaths of 200 samples each, links each breath to the one
 * before, and adds an occlusion every tenth breath. Meanwhile the main thread walks both lists,
 * adds up to three occlusions of its own, and checks that breath starts never go back, the breath
 * count never shrinks and occlusion indexes follow list order.
 */
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "model/TOcclusion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// One thread records samples, breaths and occlusions while another walks the lists and reads the
// channels, as the GUI does while a study is recorded. Run under ThreadSanitizer in CI.
TEST(StudyLists, ReaderWalksWhileTheWriterAppends)
{
    StudyData study;
    study.SetFlowGain(10.0f);
    study.SetPressureGain(10.0f);
    constexpr int kBreaths = 60;
    constexpr int kBreathSamples = 200;
    std::atomic<bool> done{false};

    std::thread writer([&] {
        StudySignals* s = study.GetLiveSignals();
        for (int n = 0; n < kBreaths; ++n) {
            // Each start is one past the current count, so the first breath starts at sample 1 and
            // the second at 201.
            const uint32_t start = s->GetFlowBuffer()->GetCount() + 1;
            for (int i = 0; i < kBreathSamples; ++i) {
                const int flow = i < 80 ? 50 : -50;
                s->PushSamples(flow, i, i, 100 + i, 50 + i, 50, 0, 0, 0);
            }
            TBreath* previous = study.GetLastBreath();
            auto* b = new TBreath(&study, start, 0, n, nullptr, previous);
            // The first breath has no previous one; each later breath closes the one before at its
            // own start.
            if (previous)
                previous->SetEnd(start);
            study.AppendBreath(b);
            // Breaths 9, 19 and so on up to 59 each get one, six in all.
            if (n % 10 == 9)
                new TOcclusion(&study, start, start + 20, start + 100);
        }
        done.store(true, std::memory_order_release);
    });

    // Captures from this thread too, as the occlusion window does.
    int captured = 0;
    int lastCount = 0;
    // Requiring a capture keeps the loop going until this thread has made at least one occlusion,
    // even if the writer finishes first.
    while (!done.load(std::memory_order_acquire) || captured == 0) {
        const uint32_t count = study.GetPawBuffer()->GetCount();
        if (count > 10 && captured < 3) {
            new TOcclusion(&study, count - 10, count - 5, count - 1);
            ++captured;
        }
        int breaths = 0;
        uint32_t previousStart = 0;
        for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext()) {
            EXPECT_GE(b->GetStart(), previousStart);
            previousStart = b->GetStart();
            (void)b->GetTi();
            ++breaths;
        }
        EXPECT_GE(breaths, lastCount);
        lastCount = breaths;
        int index = 0;
        for (TOcclusion* o = study.GetFirstOcclusion(); o; o = o->GetNext())
            EXPECT_EQ(o->GetIndex(), index++);
    }
    writer.join();

    int breaths = 0;
    for (TBreath* b = study.GetFirstBreath(); b; b = b->GetNext())
        ++breaths;
    EXPECT_EQ(breaths, kBreaths);
    int occlusions = 0;
    for (TOcclusion* o = study.GetFirstOcclusion(); o; o = o->GetNext())
        ++occlusions;
    // Six from the writer plus the one to three made here.
    EXPECT_EQ(occlusions, kBreaths / 10 + captured);
}

} // namespace
