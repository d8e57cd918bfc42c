// Plain headers before Qt's: the lung fixture has a member named "slots", a Qt macro.
#include "tests/fixtures/LungStudyFeed.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "analysis/qt/TFormEsophagicMonitor.h"
#include "analysis/qt/TFormLongPauseMeassurement.h"
#include "model/StudyData.h"
#include "model/TBreath.h"
#include "model/TOcclusion.h"
#include "platform/FormatValue.h"
#include "tests/app/QtTestApplication.h"

namespace {

std::string RatioText(float v) { return std::isnan(v) ? "-" : FormatValue(v, 2); }

// The processing thread records a lung with holds and efforts against them, its occlusion
// detector reporting to the occlusion engine, while the GUI thread runs both windows' timers,
// walks the lists, captures occlusions and resets. What a window shows must always be whole.
// Run under ThreadSanitizer in CI.
TEST(ManoeuvreWindowsThreads, WindowsReadWhileBreathsAndOcclusionsArrive)
{
    QtTestApplication();
    SetDecimalSeparator('.');
    QTemporaryDir dir;
    const std::string settings = dir.filePath(QStringLiteral("s.ini")).toStdString();
    StudyData study;
    OcclusionAnalysis monitor(study);
    LongPauseAnalysis pauses(study, false);
    TFormEsophagicMonitor occlusionWindow(nullptr, monitor, settings, false);
    TFormLongPauseMeassurement pauseWindow(nullptr, pauses, settings, false);
    for (QWidget* w : {static_cast<QWidget*>(&occlusionWindow), static_cast<QWidget*>(&pauseWindow)}) {
        w->resize(900, 450);
        w->show();
    }
    occlusionWindow.DrawTimer()->stop();
    pauseWindow.DrawTimer()->stop();
    pauseWindow.ParamTimer()->stop();
    std::atomic<bool> done{false};

    std::thread processing([&] {
        LungStudyFeed feed(study, LungWithHolds({2, 6, 10, 14}, {4, 8, 12, 16}, 8), &monitor);
        for (int n = 0; n < 90 * 256; ++n) {
            feed.Step();
            if (n % 128 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done.store(true);
    });

    int shown = 0;
    // Every action at least a few times, however fast the recording goes.
    for (int i = 0; !done.load() || i < 300; ++i) {
        occlusionWindow.DrawTimerTimer();
        pauseWindow.DrawTimerTimer();
        pauseWindow.ParamTimerTimer();
        switch (i % 40) {
        case 5:
            occlusionWindow.LeftArrowClick();
            break;
        case 10:
            occlusionWindow.RightArrowClick();
            break;
        case 15:
            occlusionWindow.BitBtn3Click();
            break;
        case 20:
            monitor.SetAutoChecked(true);
            pauseWindow.LeftArrowClick();
            break;
        case 25:
            pauses.SetAutoChecked(LongPauseAnalysis::kInspiratory, true);
            pauseWindow.RightArrowExpClick();
            break;
        }
        if (i % 300 == 299) {
            occlusionWindow.ResetForStudy();
            pauseWindow.ResetForStudy();
        }
        const OcclusionAnalysis::Frame f = monitor.Shown();
        if (f.occlusion) {
            ASSERT_EQ(f.ratioText, RatioText(f.occlusion->GetRatio())) << "a frame mixes two occlusions";
            ASSERT_EQ(f.timeText, f.occlusion->TimeText());
            ++shown;
        }
    }
    processing.join();
    EXPECT_GT(shown, 0);

    // Every chain counts up from 0 whoever appended to it.
    int chains = 0;
    for (TOcclusion* o = study.GetLastOcclusion(); o; o = o->GetPrevious()) {
        if (!o->GetPrevious()) {
            EXPECT_EQ(o->GetIndex(), 0);
            ++chains;
        } else {
            EXPECT_EQ(o->GetIndex(), o->GetPrevious()->GetIndex() + 1);
        }
    }
    EXPECT_EQ(chains, study.GetLastOcclusion() ? 1 : 0);
}

} // namespace
