#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/Pack.h"
#include "acquisition/StudyFile.h"
#include "acquisition/StudyFileStatus.h"
#include "acquisition/StudyFileStore.h"

class StudyData;
class TFunctionThread;

struct StudyFileTiming
{
    // A pack or a close that has waited this long to be written is told: the disk does not answer,
    // or not fast enough.
    std::chrono::milliseconds stallAfter{3000};
    std::chrono::milliseconds watchEvery{250};
    // A pack's time: how often a study held after its Stop looks for room on its disk.
    std::chrono::milliseconds heldTick{250};
};

// Records a study: the header when the file is created, then one pack per 64 samples.
// AddSampleToPack runs on the monitor-read thread, the other calls on the GUI thread; the pack in
// the making is guarded by the study-packet lock, the pending comment by a lock of its own.
// Neither ever waits for the disk: whole packs are handed to the study file's own thread, which
// writes them in order. While the disk does not answer they are held in memory, up to
// kMaxHeldPacks; a watch tells the user when a pack has waited a while to be written.
class StudyFileWriter
{
public:
    // What the writer reads from the acquisition when a pack begins, a sample is stored or the
    // study is closed. Called on the thread of the writer call, under the study-packet lock.
    class Source
    {
    public:
        virtual ~Source() = default;
        // The per-frame sample count, the sample being added included (1 for a study's first).
        virtual int GetStudySampleCount() const = 0;
        // Samples the breath analysis has processed so far.
        virtual int GetProcessedSampleCount() const = 0;
        virtual int LastMessageValue(int messageId) const = 0;
        virtual double GetFlowScale() const = 0;
        virtual double GetPressureScale() const = 0;
        virtual bool IsCapnographOpen() const = 0;
        virtual StudyData* GetStudy() const = 0;
    };

    using Status = StudyFileStatus;
    using FileCreator = StudyFileCreator;

    // Packs held for a disk that does not answer: ten minutes of them, about 4.5 MB. Past that the
    // oldest held are given up and told as lost.
    static constexpr size_t kMaxHeldPacks = 10 * 60 * 256 / Block::kSamples;
    static constexpr size_t kMaxUnwrittenPacks = StudyFileStore::kMaxUnwrittenPacks;
    static constexpr const char* kAfterCut = StudyFileStore::kAfterCut;

    using Timing = StudyFileTiming;

    // What a quit would wait for.
    struct Backlog
    {
        bool writing = false;      // packs or a close handed over and not written yet
        std::string notAnswering;  // the file whose disk does not answer, if any
        size_t heldPacks = 0;
        std::string heldStudy;     // a removed study held until its disk has room, if any
        uint64_t roomNeeded = 0;
    };

    // Without a creator, files are created on disk.
    StudyFileWriter(Source& source, Status& status, FileCreator create = {}, Timing timing = {});
    // Writes what was handed over, then ends its threads; a study still held is given up.
    ~StudyFileWriter();
    StudyFileWriter(const StudyFileWriter&) = delete;
    StudyFileWriter& operator=(const StudyFileWriter&) = delete;

    // Creates the file and writes the header; false when the file cannot be created or the header
    // not written, and then no file is open and error (when given) holds the system's error number.
    // A name another file has already is not replaced: the study goes beside it, as "name (2)".
    // The patient name is not stored.
    bool WriteStudyHeader(const std::string& fileName, const std::string& patientName, int* error = nullptr);
    // Start: the pack in progress is discarded and the pack counter restarts at 0.
    void ResetStudyPack();
    void AddSampleToPack(int flow, int volume, int paw, int pes, int pga, int co2, int extra);
    // Stop: a full pack still in memory is handed over, then the sample count and the close. Returns
    // at once; the study file's thread writes and closes when its disk lets it.
    void CloseStudyFile();
    // From a successful WriteStudyHeader to the close.
    bool IsStudyFileOpen() const;

    // The comment dialog's text, sent with the next pack; a blank goes before every text.
    void AppendStudyComment(const std::string& text);

    // Something handed over is not written yet, or a stopped study is held for room on its disk.
    bool IsWriting() const;
    Backlog WhatIsHeld() const;
    // Blocks until everything handed over so far has been dealt with.
    void WaitWritten();

private:
    struct Item
    {
        enum class Kind { Begin, Pack, Close };
        Kind kind = Kind::Pack;
        std::unique_ptr<StudyFileStore::Begin> begin;
        std::string wantedName; // Begin: the name asked for
        std::vector<uint8_t> bytes;
        uint64_t number = 0; // Close: the sample count
        std::chrono::steady_clock::time_point handedAt;
    };

    void CloseLocked();
    void BeginPack();
    void FinishPack();
    // The pack's bytes go to the study file's thread.
    void WritePack();
    std::vector<uint8_t> HeaderBytes() const;
    std::vector<uint8_t> TableRecord() const;
    void HandOver(Item item);
    void GiveUpOldestPack();

    // The study file's thread.
    void Run();
    void Handle(Item& item);
    void TickHeld();
    // The watch: packs that wait too long to be written.
    void Watch();
    // Everything handed over is written: a wait that was told is told over.
    void TellAnswered();

    Source& source;
    Status& status;
    FileCreator create;
    const Timing timing;

    mutable std::mutex studyPacketLock;
    Pack pack;
    int samplesInPack = 0;
    int packCounter = 0;
    int extraBlock = -1; // index of the extra-word record in the pack, -1 when it has none
    bool open = false;   // a study file is recorded, from the header to the close

    std::mutex commentLock;
    std::string comment;

    // The hand-over, guarded by queueLock.
    mutable std::mutex queueLock;
    std::condition_variable queueWake;
    std::condition_variable queueDone;
    std::deque<Item> queue;
    size_t queuedPacks = 0;
    size_t heldAtMost = 0;       // packs queued at most since all was last written
    uint64_t givenUp = 0;        // samples of packs given up, all studies
    uint64_t givenUpWhenWritten = 0; // givenUp when all was last written
    bool busy = false;           // the study file's thread is on an item
    std::chrono::steady_clock::time_point busySince; // when the item it is on was handed over
    std::string fileName;        // the file the study file's thread writes to
    bool stopping = false;
    std::vector<std::vector<uint8_t>> spares;
    std::vector<std::pair<std::string, uint64_t>> heldStudies; // name and room needed

    // The study file's thread alone.
    std::unique_ptr<StudyFileStore> current;
    std::vector<std::unique_ptr<StudyFileStore>> held;

    // The watch, guarded by watchLock; taken before queueLock where both are.
    mutable std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStop = false;
    bool stallTold = false;
    std::string stallName;
    std::chrono::steady_clock::time_point stallSince;

    std::unique_ptr<TFunctionThread> fileThread;
    std::unique_ptr<TFunctionThread> watchThread;
};
