/*
 * Writes a parameters file on its own thread, passing its stop request to the writer, and hands
 * any outcome to the owner unless the program is exiting.
 */
#include "review/TParameterExportThread.h"

#include <exception>
#include <utility>

#include "review/ParameterExport.h"

TParameterExportThread::TParameterExportThread(ParameterExport& owner_, std::string fileName_)
    : owner(owner_), fileName(std::move(fileName_))
{
}

TParameterExportThread::~TParameterExportThread()
{
    Terminate();
    WaitFor();
}

void TParameterExportThread::Execute()
{
    NameThreadForDebugging(kThreadName);
    using Kind = ParameterExport::WriteOutcome::Kind;
    ParameterExport::WriteOutcome outcome;
    try {
        // Any exception becomes a Failed outcome; an empty text from what() falls back to
        // kUnknownError.
        outcome = owner.Write(fileName, [this] { return Terminated(); });
    } catch (const std::exception& e) {
        const char* what = e.what();
        outcome = {Kind::Failed, what && *what ? what : ParameterExport::kUnknownError};
    } catch (...) {
        outcome = {Kind::Failed, ParameterExport::kUnknownError};
    }
    // At program exit the windows are going away: nothing is handed over.
    if (!Terminated())
        owner.ReportDone(outcome);
}
