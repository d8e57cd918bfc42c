/*
 * Holds a study in memory. The constructor makes one signal set and uses it as both the live and
 * the shown channels; the buffer getters read the shown set, while ResetSignals acts on the live
 * set. Breaths form a singly linked list that AppendBreath grows at the tail and readers walk from
 * the head through acquire loads. Occlusions are appended under a mutex and owned by a vector,
 * separately from their linked list. Events sit in a mutex-guarded vector that AddEvent fills and
 * TakeLastEvent drains from the back.
 */
#include "model/StudyData.h"

#include "model/MeasurementParametersTable.h"
#include "model/StudyEvent.h"
#include "model/StudyEventMeasurement.h"
#include "model/StudySignals.h"
#include "model/TBreath.h"
#include "model/TOcclusion.h"

#include <limits>

// The body weight starts as NaN, meaning unknown; TBreath::ComputeDerived then sets vtkg to NaN.
StudyData::StudyData(TSDIAppForm* owner_, uint32_t signalCapacity)
    : owner(owner_), bodyWeight(std::numeric_limits<float>::quiet_NaN()),
      parameterTable(std::make_unique<MeasurementParametersTable>()),
      ownedSignals(std::make_unique<StudySignals>(this, signalCapacity))
{
    // Both pointers start on the owned set, so IsShowingLiveSignals is true after construction.
    liveSignals = ownedSignals.get();
    shownSignals = liveSignals;
}

StudyData::~StudyData()
{
    // Only the breaths need freeing by hand; occlusions, events, signals and the table go with
    // their unique_ptr members.
    ClearBreaths();
}

// These getters follow shownSignals, which may be a different set from the one ResetSignals
// changes.
TDataBuffer* StudyData::GetFlowBuffer() const { return shownSignals->GetFlowBuffer(); }
TDataBuffer* StudyData::GetVolumeBuffer() const { return shownSignals->GetVolumeBuffer(); }
TDataBuffer* StudyData::GetRawVolumeBuffer() const { return shownSignals->GetRawVolumeBuffer(); }
TDataBuffer* StudyData::GetPawBuffer() const { return shownSignals->GetPawBuffer(); }
TDataBuffer* StudyData::GetPesBuffer() const { return shownSignals->GetPesBuffer(); }
TDataBuffer* StudyData::GetPtranspBuffer() const { return shownSignals->GetPtranspBuffer(); }
TDataBuffer* StudyData::GetCO2Buffer() const { return shownSignals->GetCO2Buffer(); }

void StudyData::ResetSignals(int32_t offset) { liveSignals->Reset(offset); }

// The float is converted to int32_t: 2.9 is stored as 2 and -1.5 as -1.
void StudyData::SetFlowGain(float gain) { flowGain.store(int32_t(gain), std::memory_order_relaxed); }

void StudyData::SetPressureGain(float gain) { pressureGain.store(int32_t(gain), std::memory_order_relaxed); }

void StudyData::RecordBodyWeight(float kg)
{
    SetBodyWeight(kg);
    // The event is placed at position 256 and carries the table's parameter with id 1. It waits in
    // events until the writer takes it.
    AddEvent(std::make_unique<StudyEventMeasurement>(256, parameterTable->FindById(1), kg));
}

void StudyData::AppendBreath(TBreath* breath)
{
    // The old tail is linked to the new breath before lastBreath moves. A reader that sees the new
    // tail can therefore already reach it from the head. In an empty list the breath becomes the
    // head instead.
    TBreath* last = lastBreath.load(std::memory_order_relaxed);
    if (last)
        last->SetNext(breath);
    else
        firstBreath.store(breath, std::memory_order_release);
    lastBreath.store(breath, std::memory_order_release);
}

void StudyData::ClearBreaths()
{
    // The head is read first, then both ends are nulled so new walks see an empty list. After
    // that, the detached chain is freed by following its next links.
    TBreath* b = firstBreath.load(std::memory_order_acquire);
    lastBreath.store(nullptr, std::memory_order_release);
    firstBreath.store(nullptr, std::memory_order_release);
    while (b) {
        TBreath* next = b->GetNext();
        delete b;
        b = next;
    }
}

bool StudyData::AnyBreathMarked() const
{
    // Walks from the head and stops at the first marked breath; an empty list gives false.
    for (TBreath* b = GetFirstBreath(); b; b = b->GetNext())
        if (b->IsMarked())
            return true;
    return false;
}

int StudyData::MarkedBreathCount() const
{
    int n = 0;
    // Visits every breath, so the cost grows with the length of the study.
    for (TBreath* b = GetFirstBreath(); b; b = b->GetNext())
        if (b->IsMarked())
            ++n;
    return n;
}

// Returns the earliest selected breath in list order, or nullptr.
TBreath* StudyData::FirstSelectedBreath() const
{
    for (TBreath* b = GetFirstBreath(); b; b = b->GetNext())
        if (b->IsSelected())
            return b;
    return nullptr;
}

void StudyData::AppendOcclusion(TOcclusion* occlusion)
{
    // The lock serialises appends made from the GUI thread and from the acquisition thread.
    std::lock_guard<std::mutex> guard(occlusionsLock);
    // The occlusion is owned before it is linked. It is therefore freed with the study even after
    // ResetLastOcclusion or DropRecords unlinks it.
    occlusions.emplace_back(occlusion);
    TOcclusion* last = lastOcclusion.load(std::memory_order_relaxed);
    // Passes the current tail, which is null when a new chain starts.
    occlusion->LinkBehind(last);
    if (last)
        last->SetNext(occlusion);
    else
        firstOcclusion.store(occlusion, std::memory_order_release);
    lastOcclusion.store(occlusion, std::memory_order_release);
}

void StudyData::ResetLastOcclusion()
{
    std::lock_guard<std::mutex> guard(occlusionsLock);
    // Only the tail is cleared. firstOcclusion still names the old chain until the next
    // AppendOcclusion finds no tail and makes its occlusion the new head.
    lastOcclusion.store(nullptr, std::memory_order_release);
}

void StudyData::DropRecords()
{
    // Breaths are deleted and events freed, but occlusions are only unlinked; their objects stay
    // in the occlusions vector.
    ClearBreaths();
    {
        std::lock_guard<std::mutex> guard(occlusionsLock);
        firstOcclusion.store(nullptr, std::memory_order_release);
        lastOcclusion.store(nullptr, std::memory_order_release);
    }
    std::lock_guard<std::mutex> guard(eventsLock);
    events.clear();
}

void StudyData::AddEvent(std::unique_ptr<StudyEvent> event)
{
    std::lock_guard<std::mutex> guard(eventsLock);
    events.push_back(std::move(event));
}

// Returns the most recently added event, or nullptr when none wait.
std::unique_ptr<StudyEvent> StudyData::TakeLastEvent()
{
    std::lock_guard<std::mutex> guard(eventsLock);
    if (events.empty())
        return nullptr;
    std::unique_ptr<StudyEvent> e = std::move(events.back());
    events.pop_back();
    return e;
}

bool StudyData::HasEvents() const
{
    std::lock_guard<std::mutex> guard(eventsLock);
    return !events.empty();
}

void StudyData::ForEachEvent(const std::function<void(const StudyEvent&)>& visit) const
{
    // visit runs with eventsLock held. It must not call AddEvent, TakeLastEvent or HasEvents on
    // this study, because std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(eventsLock);
    for (const auto& e : events)
        visit(*e);
}
