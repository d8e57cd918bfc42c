#include "review/StudyLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition/FramePipeline.h"
#include "model/ProcessData.h"
#include "model/StudyData.h"
#include "model/StudySignals.h"
#include "platform/SystemMemory.h"
#include "review/ILoadView.h"
#include "review/Replayer.h"
#include "review/StudyMemory.h"

StudyLoader::StudyLoader(Replayer& replayer_, StudyData& study_, ProcessData& processData_,
                         FramePipeline& pipeline_, ILoadView& view_)
    : availableMemory([] { return AvailableMemoryBytes(); }), replayer(replayer_), study(study_),
      processData(processData_), pipeline(pipeline_), view(view_),
      reader(replayer_, study_, processData_, pipeline_, view_),
      textImport(
          [&replayer_](double flow, double volume, double paw, double pes, double pga, double co2) {
              if (!replayer_.Carries(flow, volume, paw, pes, pga, co2))
                  return false;
              replayer_.ReplaySample(flow, volume, paw, pes, pga, co2);
              return true;
          },
          view_)
{
}

void StudyLoader::SetStudyFile(const std::string& name, FileKind fileKind)
{
    fileName = name;
    kind = fileKind;
}

StudyLoader::FileKind StudyLoader::KindOfName(const std::string& name)
{
    // The exact ending: "A.VANT" is read as a signal text file.
    const std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    return ending == "vant" ? FileKind::Binary : FileKind::Text;
}

namespace {

// Closes the study file however its load ends.
struct FileCloser
{
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool IsMemoryFailure(const std::system_error& e)
{
    // A thread the load starts has its stack refused the same way.
    return e.code() == std::errc::not_enough_memory || e.code() == std::errc::resource_unavailable_try_again;
}

// Existing regular files only, never blocking on a special file; a file that another program is
// writing holds its lock and is refused. -1 with errno set when it cannot be had.
int OpenForReading(const std::string& fileName)
{
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

void StudyLoader::LoadStudy(const std::function<bool()>& stop)
{
    view.SetDrawingSuspended(true);
    processData.SetAnalysisSuspended(true);

    Ending ending;
    // A study is held whole or not at all: one the system will not give memory for halfway through
    // is dropped, as one refused at the start is never loaded.
    const auto notHeld = [&] {
        return Ending{Ending::Kind::Dropped,
                      StudyMemory::NotHeldText(fileName, uint64_t(std::max(0, pipeline.GetSampleCount()))),
                      StudyMemory::kTooLongTitle};
    };
    // Any other failure is a fault of the program: the user is told it all the same.
    const auto failed = [&](const char* what) {
        return Ending{Ending::Kind::Dropped, "The study \"" + fileName + "\" could not be loaded: " + what + ".",
                      kNotLoadedTitle};
    };
    try {
        ending = kind == FileKind::Binary ? LoadBinary(stop) : LoadText(stop);
        replayer.FinishReplay();
    } catch (const std::bad_alloc&) {
        ending = notHeld();
    } catch (const std::system_error& e) {
        ending = IsMemoryFailure(e) ? notHeld() : failed(e.what());
    } catch (const std::exception& e) {
        ending = failed(e.what());
    }
    if (ending.kind == Ending::Kind::Dropped)
        DropSamples();
    reader.UpdateLoadedSampleCount();

    switch (ending.kind) {
    case Ending::Kind::Stopped:
        break;
    case Ending::Kind::InvalidStudy:
        view.StopInvalidStudy(ending.message, ending.title);
        break;
    case Ending::Kind::Dropped:
        view.DropLoadedStudy();
        [[fallthrough]];
    case Ending::Kind::Finished:
        processData.SetAnalysisSuspended(false);
        view.LoadFinished(ending.message, ending.message.empty() ? "" : ending.title);
        break;
    }
}

void StudyLoader::DropSamples()
{
    pipeline.ResetAcquisition();
    processData.Reset();
    study.GetLiveSignals()->Release();
}

std::string StudyLoader::Refusal(uint64_t samples) const
{
    return StudyMemory::Refusal(fileName, samples, true, study.GetLiveSignals()->Capacity(),
                                availableMemory ? availableMemory() : 0);
}

StudyLoader::Ending StudyLoader::LoadBinary(const std::function<bool()>& stop)
{
    const int fd = OpenForReading(fileName);
    const FileCloser closer{fd};
    // A file that cannot be had is no invalid file: the user is told what keeps it, and then
    // chooses another one as after an invalid file.
    if (fd < 0) {
        const int error = errno;
        const std::string named = "The study file \"" + fileName + "\"";
        if (error == EWOULDBLOCK)
            return {Ending::Kind::InvalidStudy, named + kBeingRecordedText, kBeingRecordedTitle};
        if (error == ENOENT || error == ENOTDIR)
            return {Ending::Kind::InvalidStudy, named + kNotFoundText, kNotFoundTitle};
        return {Ending::Kind::InvalidStudy, named + kNotOpenedText + std::strerror(error) + ".",
                StudyFileReader::kInvalidTitle};
    }
    // Told before anything is loaded: a study is held whole or not at all.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (std::string refusal = Refusal(StudyMemory::SamplesInStudyFile(uint64_t(st.st_size))); !refusal.empty())
            return {Ending::Kind::Finished, refusal, StudyMemory::kTooLongTitle};
    }
    const StudyFileReader::Outcome outcome = reader.ReadStudyFile(fd, stop);
    switch (outcome.result) {
    case StudyFileReader::Result::Stopped:
        return {Ending::Kind::Stopped, {}, {}};
    case StudyFileReader::Result::Invalid:
        return {Ending::Kind::InvalidStudy,
                std::string(StudyFileReader::kInvalidText) + "\r\nThe file \"" + fileName + "\" " + outcome.message +
                    ".",
                StudyFileReader::kInvalidTitle};
    case StudyFileReader::Result::Complete:
    case StudyFileReader::Result::Damaged:
        break;
    }
    return {Ending::Kind::Finished, outcome.message, StudyFileReader::kDamagedTitle};
}

// A text file that is not a signal text file ends the load with a message and an empty study; the
// program goes on.
StudyLoader::Ending StudyLoader::LoadText(const std::function<bool()>& stop)
{
    const int fd = OpenForReading(fileName);
    const FileCloser closer{fd};
    if (fd < 0) {
        const std::string why = std::strerror(errno);
        return {Ending::Kind::Finished, "\"" + fileName + "\"" + kNotOpenedText + why + ".",
                SignalTextImport::kNotSignalTextTitle};
    }
    // The rows are counted, a second read of the file, only when the file's size alone would refuse it.
    uint64_t samples = 0;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        samples = StudyMemory::SamplesInTextFile(uint64_t(st.st_size));
    std::string refusal = Refusal(samples);
    if (!refusal.empty())
        refusal = Refusal(SignalTextImport::CountLines(fd, stop));
    if (!refusal.empty())
        return {Ending::Kind::Finished, refusal, StudyMemory::kTooLongTitle};
    const SignalTextImport::Outcome outcome = textImport.Import(fd, fileName, stop);
    switch (outcome.result) {
    case SignalTextImport::Result::Stopped:
        return {Ending::Kind::Stopped, {}, {}};
    case SignalTextImport::Result::NotSignalText:
        return {Ending::Kind::Finished, outcome.message, SignalTextImport::kNotSignalTextTitle};
    case SignalTextImport::Result::Complete:
        break;
    }
    return {Ending::Kind::Finished, outcome.message, SignalTextImport::kDamagedTitle};
}
