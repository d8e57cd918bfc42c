/*
 * Wires a PTP window and a Campbell window to each other, so that a chest-wall compliance accepted
 * in one is forwarded into the other. The fixture replaces each window's input box with a lambda
 * that returns answer, and its error display with one that collects the text in errors. ExpectBoth
 * then checks that both labels and both engines hold the same value.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/CampbellAnalysis.h"
#include "analysis/PtpAnalysis.h"
#include "analysis/qt/TFormCampbell.h"
#include "analysis/qt/TFormPtp.h"
#include "tests/app/QtTestApplication.h"

namespace {

// The two windows wired to each other the way the main window forwards a change.
class SharedChestWallComplianceTest : public ::testing::Test
{
protected:
    SharedChestWallComplianceTest()
    {
        QtTestApplication();
        // The PTP callback uses campbell, which is only made on the next line; this works because
        // a callback runs only when a change is accepted, after the constructor is done.
        ptp = std::make_unique<TFormPtp>(nullptr, ptpEngine, [this](int16_t ccw) { campbell->SetChestWallCompliance(ccw); });
        campbell = std::make_unique<TFormCampbell>(nullptr, campbellEngine,
                                                   [this](int16_t ccw) { ptp->SetChestWallCompliance(ccw); });
        for (auto* ask : {&ptp->askChestWallCompliance, &campbell->askChestWallCompliance})
            *ask = [this](const QString&) { return answer; };
        for (auto* show : {&ptp->showError, &campbell->showError})
            *show = [this](const QString& text) { errors.push_back(text); };
    }

    // Both windows' label and engine.
    void ExpectBoth(int ccw) const
    {
        EXPECT_EQ(ptp->findChild<QLabel*>("Label5")->text(), QString::number(ccw));
        EXPECT_EQ(campbell->findChild<QLabel*>("Label1")->text(), QString::number(ccw));
        EXPECT_EQ(ptpEngine.GetChestWallCompliance(), ccw);
        EXPECT_EQ(campbellEngine.GetChestWallCompliance(), ccw);
    }

    PtpAnalysis ptpEngine;
    CampbellAnalysis campbellEngine;
    std::unique_ptr<TFormPtp> ptp;
    std::unique_ptr<TFormCampbell> campbell;
    std::optional<QString> answer;
    std::vector<QString> errors;
};

TEST_F(SharedChestWallComplianceTest, BothWindowsAlwaysHoldTheSameValue)
{
    // 32767 is the largest int16_t, the type the forwarding callbacks carry.
    answer = "32767";
    ptp->Label5Click();
    ExpectBoth(32767);
    // Up clicks in either window at 32767 leave the value unchanged.
    campbell->upClick();
    ptp->upClick();
    ExpectBoth(32767);

    // Beyond what the forward carries: refused in either window, with a message.
    for (const char* typed : {"32768", "40000"}) {
        SCOPED_TRACE(typed);
        answer = QString::fromLatin1(typed);
        ptp->Label5Click();
        campbell->Label7Click();
        ExpectBoth(32767);
    }
    // Two typed values refused in each of two windows give 4 messages.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors.back(), "'40000' is out of range: the chest wall compliance can be 1 to 32767");

    // Down from 32767 in the Campbell window reaches both windows as 32766.
    campbell->downClick();
    ExpectBoth(32766);
}

} // namespace
