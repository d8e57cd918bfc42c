#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/Pack.h"
#include "acquisition/RemovedStudyCopy.h"
#include "acquisition/StudyFile.h"
#include "acquisition/StudyFileBeside.h"

class StudyData;

// Records a study: the header when the file is created, then one pack per 64 samples.
// AddSampleToPack runs on the monitor-read thread, the other calls on the GUI thread; the pack and
// the file are guarded by the study-packet lock, the pending comment by a lock of its own.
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

    // Told of trouble with the study file; the recording goes on. Called under the study-packet
    // lock: hand the notice on, never wait for another thread.
    class Status
    {
    public:
        virtual ~Status() = default;
        // A write fails, the first since the file was last written whole, or the close fails.
        virtual void StudyFileWriteFailed(const std::string& fileName) = 0;
        // No name leads to the file any more: it is written again as soon as that can be done.
        virtual void StudyFileRemoved(const std::string& /*fileName*/) {}
        // Another program cut the file short: what it held is lost, and nothing more is written to
        // it. The recording goes on in the new file newName, a study of its own that begins with
        // sample firstSample of the recording; newName is empty while no new file could be made
        // (told again once it is).
        virtual void StudyFileCut(const std::string& /*fileName*/, const std::string& /*newName*/,
                                  uint64_t /*firstSample*/)
        {
        }
        // After a failure or a removal the file holds the whole recording again, but for
        // lostSamples samples that could not be kept. newName differs from fileName when another
        // file had taken the name of the removed one.
        virtual void StudyFileWrittenAgain(const std::string& /*fileName*/, uint64_t /*lostSamples*/,
                                           const std::string& /*newName*/)
        {
        }
        // Closed before that: lostSamples samples are not in the file; removed: there is no file.
        virtual void StudyFileClosedIncomplete(const std::string& /*fileName*/, uint64_t /*lostSamples*/,
                                               bool /*removed*/)
        {
        }
        // Closed after a cut: newName (empty when none could be made) holds the recording from
        // firstSample on, but for lostSamples samples that could not be written.
        virtual void StudyFileClosedAfterCut(const std::string& /*fileName*/, const std::string& /*newName*/,
                                             uint64_t /*firstSample*/, uint64_t /*lostSamples*/)
        {
        }
        // A new study file holds its header.
        virtual void StudyFileCreated(const std::string& /*fileName*/) {}
    };

    // Packs that could not be written are kept this long, in order, and tried again with every
    // new pack; the oldest are given up past it.
    static constexpr size_t kMaxUnwrittenPacks = 10 * 60 * 256 / Block::kSamples; // ten minutes
    // Packs written at most with each new one, so that catching up never holds up the reading.
    static constexpr int kPacksPerRetry = 16;
    // The continuation of a cut study goes beside it as "name (after cut).vant".
    static constexpr const char* kAfterCut = " (after cut)";

    using FileCreator = StudyFileCreator;

    // Without a creator, files are created on disk.
    StudyFileWriter(Source& source, Status& status, FileCreator create = {});
    ~StudyFileWriter();

    // Creates the file and writes the header; false when the file cannot be created (on disk: also
    // when anything of that name exists) or the header not written, and then no file is open and
    // error (when given) holds the system's error number. The patient name is not stored.
    bool WriteStudyHeader(const std::string& fileName, const std::string& patientName, int* error = nullptr);
    // Start: the pack in progress is discarded and the pack counter restarts at 0.
    void ResetStudyPack();
    void AddSampleToPack(int flow, int volume, int paw, int pes, int pga, int co2, int extra);
    // Stop: a full pack still in memory is written, then the sample count, then the file is closed.
    // A removed study is written again first, a cut one's packs go into its new file.
    void CloseStudyFile();
    // From a successful WriteStudyHeader to the close, also while a cut study waits for a new file.
    bool IsStudyFileOpen() const;

    // The comment dialog's text, sent with the next pack; a blank goes before every text.
    void AppendStudyComment(const std::string& text);

private:
    // Marks where the pack numbers, the start samples and the processed counts of a cut study's
    // continuation begin.
    struct Base
    {
        uint32_t pack = 0;
        uint32_t start = 1;
        uint32_t processed = 0;
    };

    void CloseFile();
    void BeginPack();
    void FinishPack();
    void WritePack();
    // Notices a removal or a cut before anything more is written.
    void Look();
    // Writes what was kept, up to limit packs.
    void Flush(size_t limit);
    void Failed();
    void Trouble();
    // Tells the end of a trouble once the file holds everything again.
    void TellWhole();
    std::vector<uint8_t> HeaderBytes() const;
    // f once it holds the header; null when it is null or the header cannot be written, and then
    // error holds the system's error number and f is discarded.
    std::unique_ptr<StudyFile> WithHeader(std::unique_ptr<StudyFile> f, int& error) const;
    // Packs go to f, named name, after its header.
    void Use(std::unique_ptr<StudyFile> f, const std::string& name);
    // The copy of a removed file has taken its place.
    void Copied();
    // A cut file: its continuation is made, with the header again; false while none can be made.
    bool MakeContinuation();
    // A pack as it goes into the continuation: counted from the continuation's first pack, which
    // also gets the parameter table.
    const std::vector<uint8_t>& Rebased(const std::vector<uint8_t>& bytes);
    uint64_t FirstSampleKept() const;

    Source& source;
    Status& status;
    FileCreator create;

    mutable std::mutex studyPacketLock;
    Pack pack;
    int samplesInPack = 0;
    int packCounter = 0;
    int extraBlock = -1; // index of the extra-word record in the pack, -1 when it has none
    bool open = false;   // a study file is recorded, from the header to the close
    std::vector<uint8_t> header;
    std::unique_ptr<StudyFile> file; // null only while a cut study waits for its continuation
    std::string studyName;           // the name the study was begun under
    std::string fileName;            // the file that packs go to
    std::string troubleName;         // the file the trouble under way was told for
    uint64_t writtenLength = 0;      // end of the last pack written whole
    bool tornTail = false;           // a failed write may have left bytes after writtenLength
    std::vector<uint8_t> out; // the pack being written out
    std::deque<std::vector<uint8_t>> unwritten; // whole packs, oldest first
    uint64_t lostSamples = 0;   // given up since the file was last written whole
    bool troubled = false;      // told of a failure, a removal or a cut that is not over
    RemovedStudyCopy copy{create}; // the rescue of a file that lost its name; uses create
    bool cut = false;
    std::string cutName;
    bool baseSet = false;
    Base base;
    std::vector<uint8_t> rebased;
    RetryPace continuationPace; // for a new file after a cut

    std::mutex commentLock;
    std::string comment;
};
