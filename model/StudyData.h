#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/TDataBuffer.h"

class MeasurementParametersTable;
class StudyEvent;
class StudySignals;
class TBreath;
class TOcclusion;
class TSDIAppForm;

// The study in memory: the sample channels, the breath and occlusion lists, the gains, the body
// weight, the events waiting for the study file and the measurement-parameter table.
//
// The acquisition (or loader) thread appends samples and breaths while the GUI thread reads them,
// without a lock: a record is complete before it is linked, and every link and list end is an
// atomic pointer published with release and read with acquire. Occlusions are also captured from
// the GUI thread, so their appends are serialised; the events vector is guarded by a mutex.
class StudyData
{
public:
    // signalCapacity: samples each live channel holds; the programs keep the buffers' own capacity.
    explicit StudyData(TSDIAppForm* owner = nullptr, uint32_t signalCapacity = TDataBuffer::kCapacity);
    ~StudyData();
    StudyData(const StudyData&) = delete;
    StudyData& operator=(const StudyData&) = delete;

    TSDIAppForm* GetOwner() const { return owner; }
    StudySignals* GetLiveSignals() const { return liveSignals; }
    StudySignals* GetShownSignals() const { return shownSignals; }
    bool IsShowingLiveSignals() const { return shownSignals == liveSignals; }
    TDataBuffer* GetFlowBuffer() const;
    TDataBuffer* GetVolumeBuffer() const;
    TDataBuffer* GetRawVolumeBuffer() const;
    TDataBuffer* GetPawBuffer() const;
    TDataBuffer* GetPesBuffer() const;
    TDataBuffer* GetPtranspBuffer() const;
    TDataBuffer* GetCO2Buffer() const;
    void ResetSignals(int32_t offset);

    // Gains are stored truncated toward zero.
    void SetFlowGain(float gain);
    void SetPressureGain(float gain);
    int32_t GetFlowGain() const { return flowGain.load(std::memory_order_relaxed); }
    int32_t GetPressureGain() const { return pressureGain.load(std::memory_order_relaxed); }
    void SetBodyWeight(float kg) { bodyWeight.store(kg, std::memory_order_relaxed); }
    float GetBodyWeight() const { return bodyWeight.load(std::memory_order_relaxed); }
    // Sets the body weight and queues its "IBW" event for the study file.
    void RecordBodyWeight(float kg);

    // Breath list. AppendBreath takes a breath whose previous link is the current last breath;
    // the study owns it from then on. ClearBreaths frees every breath once.
    TBreath* GetFirstBreath() const { return firstBreath.load(std::memory_order_acquire); }
    TBreath* GetLastBreath() const { return lastBreath.load(std::memory_order_acquire); }
    void AppendBreath(TBreath* breath);
    void ClearBreaths();
    bool AnyBreathMarked() const;
    int MarkedBreathCount() const;
    TBreath* FirstSelectedBreath() const;

    // Occlusion list. A new TOcclusion appends itself; the study owns every occlusion, also those
    // of a chain left behind by ResetLastOcclusion, which makes the next occlusion start a new chain.
    TOcclusion* GetFirstOcclusion() const { return firstOcclusion.load(std::memory_order_acquire); }
    TOcclusion* GetLastOcclusion() const { return lastOcclusion.load(std::memory_order_acquire); }
    void AppendOcclusion(TOcclusion* occlusion);
    void ResetLastOcclusion();

    // Forgets the breaths, the occlusions and the events of a study that is dropped: on the thread
    // that reads the breaths, while no sample is processed. The occlusions stay owned, since a
    // window may still point at one.
    void DropRecords();

    // Events waiting for the study-file writer, which takes them from the back.
    void AddEvent(std::unique_ptr<StudyEvent> event);
    std::unique_ptr<StudyEvent> TakeLastEvent();
    bool HasEvents() const;
    // Visits the pending events in order, under the events lock.
    void ForEachEvent(const std::function<void(const StudyEvent&)>& visit) const;

    MeasurementParametersTable* GetParameterTable() const { return parameterTable.get(); }

private:
    TSDIAppForm* owner;
    StudySignals* liveSignals;
    StudySignals* shownSignals;
    std::atomic<float> bodyWeight;
    std::atomic<int32_t> pressureGain{1};
    std::atomic<int32_t> flowGain{1};
    std::atomic<TBreath*> firstBreath{nullptr};
    std::atomic<TBreath*> lastBreath{nullptr};
    std::atomic<TOcclusion*> firstOcclusion{nullptr};
    std::atomic<TOcclusion*> lastOcclusion{nullptr};
    std::vector<std::unique_ptr<StudyEvent>> events;
    std::unique_ptr<MeasurementParametersTable> parameterTable;

    std::unique_ptr<StudySignals> ownedSignals;
    mutable std::mutex eventsLock;
    std::mutex occlusionsLock;
    std::vector<std::unique_ptr<TOcclusion>> occlusions; // every occlusion ever appended
};
