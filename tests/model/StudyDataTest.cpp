/*
 * Unit tests for StudyData and the objects it holds: the state of a new study, gain truncation,
 * the live signal channels and their reset, event text and the event list, the breath list and the
 * occlusion chain. Each test builds its own StudyData on the stack. Breaths and occlusions are
 * made with new and handed to the study, and the tests leave them for the study to free when it
 * goes out of scope. Signals are written only through StudySignals::PushSamples, so every buffer
 * check reads back what that call stored.
 */
#include "model/StudyData.h"

#include "model/MeasurementParameter.h"
#include "model/MeasurementParametersTable.h"
#include "model/StudyEventComment.h"
#include "model/StudyEventMeasurement.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TDataBuffer.h"
#include "model/TOcclusion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A new study has unit gains and an unknown (NaN) body weight. It has no selected or marked
// breaths, no occlusions and no events, and its live signals are shown and name the study as their
// owner.
TEST(StudyData, NewStudy)
{
    StudyData study;
    EXPECT_EQ(study.GetFlowGain(), 1);
    EXPECT_EQ(study.GetPressureGain(), 1);
    EXPECT_TRUE(std::isnan(study.GetBodyWeight()));
    EXPECT_EQ(study.FirstSelectedBreath(), nullptr);
    EXPECT_EQ(study.MarkedBreathCount(), 0);
    EXPECT_FALSE(study.AnyBreathMarked());
    EXPECT_TRUE(study.IsShowingLiveSignals());
    EXPECT_EQ(study.GetLiveSignals()->GetOwner(), &study);
    EXPECT_EQ(study.GetFirstOcclusion(), nullptr);
    EXPECT_FALSE(study.HasEvents());
}

// The gain setters keep only the integer part and do not round: 8.9 reads back as 8 and 41.99 as
// 41.
TEST(StudyData, GainsAreTruncated)
{
    StudyData study;
    study.SetPressureGain(8.9f);
    study.SetFlowGain(41.99f);
    EXPECT_EQ(study.GetPressureGain(), 8);
    EXPECT_EQ(study.GetFlowGain(), 41);
}

// PushSamples takes one value per channel in this order: flow, volume, raw volume, Paw, Pes,
// Ptransp, Pga, Pdi, CO2. The distinct values 1 to 9 show which argument lands in which buffer.
// The last check shows that the study's own volume accessor returns the live signals' buffer.
TEST(StudySignals, PushSamplesPutsTheSecondArgumentInTheVolumeChannel)
{
    StudyData study;
    StudySignals* s = study.GetLiveSignals();
    s->PushSamples(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(s->GetFlowBuffer()->GetLast(), 1);
    EXPECT_EQ(s->GetVolumeBuffer()->GetLast(), 2);
    EXPECT_EQ(s->GetRawVolumeBuffer()->GetLast(), 3);
    EXPECT_EQ(s->GetPawBuffer()->GetLast(), 4);
    EXPECT_EQ(s->GetPesBuffer()->GetLast(), 5);
    EXPECT_EQ(s->GetPtranspBuffer()->GetLast(), 6);
    EXPECT_EQ(s->GetPgaBuffer()->GetLast(), 7);
    EXPECT_EQ(s->GetPdiBuffer()->GetLast(), 8);
    EXPECT_EQ(s->GetCO2Buffer()->GetLast(), 9);
    EXPECT_EQ(study.GetVolumeBuffer(), s->GetVolumeBuffer());
}

TEST(StudySignals, ResetMovesEveryChannelToTheOffset)
{
    StudyData study;
    StudySignals* s = study.GetLiveSignals();
    for (int i = 0; i < 3; ++i)
        s->PushSamples(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // After three pushes, a reset to 5000 sets the start offset to 5000. Every channel then
    // reports a count of 5000, reads zero at the last four positions from the back, and reads zero
    // at index 5000.
    study.ResetSignals(5000);
    EXPECT_EQ(s->GetStartOffset(), 5000);
    for (TDataBuffer* b : {s->GetFlowBuffer(), s->GetRawVolumeBuffer(), s->GetVolumeBuffer(), s->GetPawBuffer(),
                           s->GetPesBuffer(), s->GetPtranspBuffer(), s->GetPgaBuffer(), s->GetPdiBuffer(),
                           s->GetCO2Buffer()}) {
        EXPECT_EQ(b->GetCount(), 5000u);
        for (uint32_t n = 0; n < 4; ++n)
            EXPECT_EQ(b->GetBack(n), 0);
        EXPECT_EQ(b->GetAt(5000), 0);
    }
}

TEST(StudyEvent, MeasurementText)
{
    StudyData study;
    // Parameter id 1 is the entry whose text reads IBW with unit kg.
    const MeasurementParameter* ibw = study.GetParameterTable()->FindById(1);
    // The text is the name, the value without trailing zeros, and the unit in parentheses. 70
    // prints as 70, 72.25 prints unchanged, and 1/3 prints as 0.333333.
    EXPECT_EQ(StudyEventMeasurement(256, ibw, 70.0f).ToText(), "IBW: 70(kg)");
    EXPECT_EQ(StudyEventMeasurement(256, ibw, 72.25f).ToText(), "IBW: 72.25(kg)");
    EXPECT_EQ(StudyEventMeasurement(256, ibw, 1.0f / 3.0f).ToText(), "IBW: 0.333333(kg)");
    // A comment event's text is its string alone, and its position is the one it was given.
    StudyEventComment comment("Suction", 1234);
    EXPECT_EQ(comment.ToText(), "Suction");
    EXPECT_EQ(comment.GetPosition(), 1234);
}

TEST(StudyData, RecordBodyWeightQueuesAnIbwEvent)
{
    StudyData study;
    // Recording a weight stores it and queues exactly one measurement event at position 256 with
    // parameter id 1. Once that event is taken the list is empty, and taking again returns null.
    study.RecordBodyWeight(68.5f);
    EXPECT_EQ(study.GetBodyWeight(), 68.5f);
    std::unique_ptr<StudyEvent> e = study.TakeLastEvent();
    auto* m = dynamic_cast<StudyEventMeasurement*>(e.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetPosition(), 256);
    EXPECT_EQ(m->GetParameterId(), 1);
    EXPECT_EQ(m->GetValue(), 68.5f);
    EXPECT_FALSE(study.HasEvents());
    EXPECT_EQ(study.TakeLastEvent(), nullptr);
}

TEST(StudyData, EventsAreTakenFromTheBack)
{
    StudyData study;
    // Both events share the parameter with id 100; only their positions and values differ.
    const MeasurementParameter* cb = study.GetParameterTable()->FindById(100);
    study.AddEvent(std::make_unique<StudyEventMeasurement>(10, cb, 1.0f));
    study.AddEvent(std::make_unique<StudyEventMeasurement>(20, cb, 2.0f));
    int visited = 0;
    // The running counter checks that ForEachEvent visits in insertion order: position 10 first,
    // then 20.
    study.ForEachEvent([&](const StudyEvent& e) { EXPECT_EQ(e.GetPosition(), 10 * ++visited); });
    EXPECT_EQ(visited, 2);
    // TakeLastEvent removes the most recently added event, not the oldest.
    EXPECT_EQ(study.TakeLastEvent()->GetPosition(), 20);
    // The remaining event is freed with the study (checked by the sanitizer builds).
}

// Freeing each breath once is checked by the sanitizer builds.
TBreath* NewBreath(StudyData& study, uint32_t start, int number)
{
    // The breath is built with the current last breath as its predecessor and then appended, so
    // from here on the study holds it.
    auto* b = new TBreath(&study, start, 0, number, nullptr, study.GetLastBreath());
    study.AppendBreath(b);
    return b;
}

TEST(StudyData, BreathListLinksAndFlags)
{
    StudyData study;
    TBreath* a = NewBreath(study, 100, 0);
    EXPECT_EQ(study.GetFirstBreath(), a);
    EXPECT_EQ(study.GetLastBreath(), a);
    TBreath* b = NewBreath(study, 400, 1);
    TBreath* c = NewBreath(study, 700, 2);
    EXPECT_EQ(study.GetFirstBreath(), a);
    EXPECT_EQ(study.GetLastBreath(), c);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_EQ(b->GetNext(), c);
    EXPECT_EQ(c->GetPrevious(), b);
    EXPECT_EQ(c->GetNext(), nullptr);

    // With b and c marked and only c selected, the count is 2 and c is the first selected breath.
    b->SetMarked(true);
    c->SetMarked(true);
    c->SetSelected(true);
    EXPECT_TRUE(study.AnyBreathMarked());
    EXPECT_EQ(study.MarkedBreathCount(), 2);
    EXPECT_EQ(study.FirstSelectedBreath(), c);

    // Clearing the list also drops the marked count to zero.
    study.ClearBreaths();
    EXPECT_EQ(study.GetFirstBreath(), nullptr);
    EXPECT_EQ(study.GetLastBreath(), nullptr);
    EXPECT_EQ(study.MarkedBreathCount(), 0);
    NewBreath(study, 900, 3); // a single-element list is freed by the study's destructor
}

TEST(StudyData, OcclusionsChainWithRunningIndices)
{
    StudyData study;
    // Twenty samples with Paw and Pes rising by one per sample give the occlusions real signal
    // before any of them is built.
    for (int i = 0; i < 20; ++i)
        study.GetLiveSignals()->PushSamples(0, 0, 0, 10 + i, 5 + i, 0, 0, 0, 0);
    // Building an occlusion registers it with the study by itself. The first one starts the chain
    // at index 0, and the next one links after the last and takes the next running index.
    auto* first = new TOcclusion(&study, 2, 10, 15);
    auto* second = new TOcclusion(&study, 3, 12, 18);
    EXPECT_EQ(first->GetIndex(), 0);
    EXPECT_EQ(second->GetIndex(), 1);
    EXPECT_EQ(study.GetFirstOcclusion(), first);
    EXPECT_EQ(first->GetNext(), second);
    EXPECT_EQ(second->GetPrevious(), first);
    EXPECT_EQ(study.GetLastOcclusion(), second);

    // After a reset of the chain the next record starts a new one; the old ones stay owned.
    study.ResetLastOcclusion();
    // After the reset the new occlusion starts a fresh chain: index 0, no predecessor, and both
    // first and last.
    auto* third = new TOcclusion(&study, 4, 8, 16);
    EXPECT_EQ(third->GetIndex(), 0);
    EXPECT_EQ(third->GetPrevious(), nullptr);
    EXPECT_EQ(study.GetFirstOcclusion(), third);
    EXPECT_EQ(study.GetLastOcclusion(), third);
}

} // namespace
