#pragma once
#include <cstdint>
#include <string>

#include "acquisition/StudyFile.h"

// Told of trouble with a study file; the recording goes on. Called on the study file's thread (the
// stall calls on its watch): hand the notice on, never wait for another thread.
class StudyFileStatus
{
public:
    virtual ~StudyFileStatus() = default;
    // A write fails, the first since the file was last written to, or the close fails.
    virtual void StudyFileWriteFailed(const std::string& fileName) = 0;
    // No name leads to the file any more: it is written again as soon as that can be done.
    virtual void StudyFileRemoved(const std::string& /*fileName*/) {}
    // Another program cut the file short (how: Cut) or wrote to it (Changed), and nothing more is
    // written to it. The recording goes on in the new file newName, a study of its own that begins
    // with sample firstSample of the recording; newName is empty while no new file could be made
    // (told again once it is).
    virtual void StudyFileCut(const std::string& /*fileName*/, StudyFile::Fate /*how*/, const std::string& /*newName*/,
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
    // Closed while writes failed: lostSamples samples are not in the file.
    virtual void StudyFileClosedIncomplete(const std::string& /*fileName*/, uint64_t /*lostSamples*/) {}
    // Stopped before a removed study could be written again: it is held, and goes into a new file
    // of its name as soon as the disk has roomNeeded bytes free for it.
    virtual void StudyFileHeld(const std::string& /*fileName*/, uint64_t /*roomNeeded*/) {}
    // The held study is written, into newName (fileName, or beside it when its name was taken).
    virtual void StudyFileHeldWritten(const std::string& /*fileName*/, const std::string& /*newName*/) {}
    // Closed after a cut that was told: newName (empty when none could be made) holds the
    // recording from firstSample on, but for lostSamples samples that could not be written.
    virtual void StudyFileClosedAfterCut(const std::string& /*fileName*/, const std::string& /*newName*/,
                                         uint64_t /*firstSample*/, uint64_t /*lostSamples*/)
    {
    }
    // The cut was found only at the close, with nothing of the study left to write.
    virtual void StudyFileCutBeforeStop(const std::string& /*fileName*/, StudyFile::Fate /*how*/) {}
    // A new study file holds its header; wantedName when another file had that name and the study
    // went beside it.
    virtual void StudyFileCreated(const std::string& /*fileName*/, const std::string& /*wantedName*/) {}
    // A call on the file has not come back for seconds: its disk does not answer. The samples are
    // held in memory meanwhile.
    virtual void StudyFileNotAnswering(const std::string& /*fileName*/, int /*seconds*/) {}
    // The disk answered after seconds and the samples held meanwhile, heldSamples at the most, are
    // written; lostSamples of them could not be held.
    virtual void StudyFileAnswersAgain(const std::string& /*fileName*/, int /*seconds*/, uint64_t /*heldSamples*/,
                                       uint64_t /*lostSamples*/)
    {
    }
};
