#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTimer>
#include <functional>

#include "app/SDIAppForm.h"
#include "platform/AvxState.h"
#include "tests/app/QtTestApplication.h"
#include "tests/fixtures/AvxUpperState.h"

namespace {

// Whether a handler that the GUI thread runs after the state was made dirty finds it in use.
bool HandledInUse(const std::function<void(std::function<void()>)>& deliver)
{
    bool ran = false, inUse = false;
    DirtyAvxUpperState();
    deliver([&] {
        inUse = AvxUpperStateInUse();
        ran = true;
    });
    EXPECT_TRUE(ProcessEventsUntil([&] { return ran; }));
    return inUse;
}

} // namespace

// Painting leaves the GUI thread's AVX upper halves in use (Qt's AVX2 fills). Once the main window
// is up, every event the GUI thread handles starts with them clear: a call a worker queues (a
// breath's refresh) and a timer's tick.
TEST(GuiThreadAvxState, EveryEventIsHandledWithTheUpperStateClear)
{
    if (!CanReadAvxStateInUse())
        GTEST_SKIP() << "the processor has no AVX or cannot tell which state is in use";
    QtTestApplication();
    QObject receiver;
    const auto queued = [&receiver](std::function<void()> f) {
        QMetaObject::invokeMethod(&receiver, std::move(f), Qt::QueuedConnection);
    };
    const auto timer = [&receiver](std::function<void()> f) { QTimer::singleShot(1, &receiver, std::move(f)); };
    // Without the window nothing clears the state on the way to a handler: else there is nothing to show.
    if (!HandledInUse(queued))
        GTEST_SKIP() << "the event loop leaves the state clear here anyway";

    TSDIAppForm window(ProgramKind::Review, QStringList{QStringLiteral("vantorecap")});
    window.resize(800, 600);
    window.show();
    window.RedrawAll();
    window.DrawTimerTimer();
    EXPECT_FALSE(HandledInUse(queued)) << "a queued call";
    EXPECT_FALSE(HandledInUse(timer)) << "a timer's tick";
}
