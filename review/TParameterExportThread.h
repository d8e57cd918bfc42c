#pragma once
#include <string>

#include "platform/TThread.h"

class ParameterExport;

// Writes one parameters file and ends; not reused. Created suspended, then started. A failure of
// the writing, an exception included, is handed to the GUI thread with its text.
class TParameterExportThread : public TThread
{
public:
    static constexpr const char* kThreadName = "exportTh";

    TParameterExportThread(ParameterExport& owner, std::string fileName);
    ~TParameterExportThread() override;

    const std::string& FileName() const { return fileName; }

protected:
    void Execute() override;

private:
    ParameterExport& owner;
    const std::string fileName;
};
