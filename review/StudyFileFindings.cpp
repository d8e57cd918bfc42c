/*
 * Collects what a study file's load finds wrong and turns it into one text at its end. Damage and
 * Notice share one message: damage replaces it, and a notice only fills it while it is empty.
 * CheckStart tracks where each pack should begin and records gaps, and PackRead raises the reached
 * count to the last whole pack. Reset must come first on each load, since it sets the stored count
 * that the missing end is measured against.
 */
#include "review/StudyFileFindings.h"

#include "acquisition/Pack.h"
#include "acquisition/StudySpan.h"

namespace {

// The sample channels in the order of their places (and ids) in a pack.
constexpr const char* kChannelNames[StudyFileFindings::kChannels] = {"flow", "volume", "Paw", "Pes", "Pga", "CO2"};

void AddLine(std::string& text, const std::string& line)
{
    // An empty part adds no separator. Parts are joined with CRLF.
    if (line.empty())
        return;
    if (!text.empty())
        text += "\r\n";
    text += line;
}

} // namespace

void StudyFileFindings::Reset(uint64_t storedSampleCount_)
{
    message.clear();
    gaps.clear();
    nextStart = 1;
    reached = 0;
    storedSampleCount = storedSampleCount_;
}

void StudyFileFindings::Damage(uint64_t at, const std::string& reason)
{
    // Overwrites any notice already held: the damage that stopped the load is what gets told.
    message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason +
              ". The samples before it were loaded.";
}

void StudyFileFindings::Notice(uint64_t at, const std::string& reason)
{
    if (message.empty())
        message = "The study file is damaged at byte " + std::to_string(at) + ": " + reason + ".";
}

void StudyFileFindings::CheckStart(uint64_t at, uint64_t startSample)
{
    // Example: with packs of N samples, a first pack at 1 sets nextStart to N+1. A next pack
    // starting at N+11 records a gap of 10 samples after N.
    if (startSample > nextStart)
        gaps.push_back({nextStart - 1, startSample - nextStart});
    else if (startSample < nextStart)
        Notice(at, "a pack begins at sample " + std::to_string(startSample) + ", before the end of the pack ahead of it");
    // Taken from this pack's own start even after a gap or an overlap, so each pack is checked
    // only against the one before it.
    nextStart = startSample + Block::kSamples;
}

void StudyFileFindings::CheckPlace(uint64_t at, uint64_t position, uint8_t type, uint8_t id)
{
    const bool sampleKind = type == 1 && id <= kCommentId;
    const std::string idText = std::to_string(id);
    // Past the sixth record, only channel samples are told; a comment or any other kind there is
    // expected.
    if (position >= kChannels) {
        // Beyond the channels' places samples are kept, never replayed.
        if (sampleKind && id < kChannels)
            Notice(at, std::string("a pack holds ") + kChannelNames[id] + " samples (type 1, id " + idText +
                           ") in its record " + std::to_string(position + 1) +
                           ", after its six sample channels; they were not replayed");
        return;
    }
    const std::string channel = kChannelNames[position];
    // A record of its own channel's id, or of type 3, stands where it belongs.
    if ((type == 1 && id == position) || type == 3)
        return;
    if (sampleKind && id == kCommentId)
        Notice(at, "the " + channel + " record of a pack has the id 6 of the comment; its bytes were replayed as " +
                       channel + " samples");
    else if (sampleKind)
        Notice(at, "the " + channel + " record of a pack has the id " + idText + " of the " + kChannelNames[id] +
                       " samples; they were replayed as " + channel);
    else if (type == 4 && id == 2)
        Notice(at, "the " + channel + " record of a pack holds the frame's extra words (type 4, id 2); they were " +
                       "replayed as " + channel + " samples");
    else
        Notice(at, "a sample channel's record has the type " + std::to_string(type) + ", id " + idText +
                       "; its samples were replayed as 0");
}

std::string StudyFileFindings::Text(bool readToEnd) const
{
    std::string text = message;
    if (!gaps.empty())
        AddLine(text, GapsText());
    // Only a load read to the end can say the file holds no samples.
    if (readToEnd && reached == 0)
        AddLine(text, kNoSamplesText);
    AddLine(text, MissingEndText(readToEnd));
    return text;
}

std::string StudyFileFindings::GapsText() const
{
    // The first five gaps are listed one by one; the count and the total cover the rest. For
    // example, seven gaps list five and add "and 2 gaps more".
    constexpr size_t kListed = 5;
    uint64_t missing = 0;
    std::string listed;
    for (size_t i = 0; i < gaps.size(); ++i) {
        missing += gaps[i].missing;
        if (i < kListed)
            listed += (i ? "; " : " ") + StudySpanText(gaps[i].missing) + " after " + StudySecondsText(gaps[i].after) +
                      " of the recording";
    }
    std::string text = "Samples never reached the study file:" + listed;
    if (gaps.size() > kListed)
        text += "; and " + std::to_string(gaps.size() - kListed) + " gaps more";
    if (gaps.size() > 1)
        text += " (" + StudySpanText(missing) + " in all)";
    return text + ". The samples after each gap follow on without it.";
}

// The header counts the samples recorded at Stop; the last pack, unless full, is never written.
// After damage that stopped the load, the samples past it may well be in the file: they were not
// loaded, which is all that can be said of them.
std::string StudyFileFindings::MissingEndText(bool readToEnd) const
{
    // Less than one pack's worth missing tells nothing: stored = reached + kSamples - 1 gives an
    // empty text.
    if (storedSampleCount < reached + Block::kSamples)
        return {};
    const std::string span = StudySpanText(storedSampleCount - reached);
    return readToEnd ? span + " at the end of the recording are not in the file."
                     : span + " of the recording were not loaded because of the damage.";
}
