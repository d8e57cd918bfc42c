#pragma once
#include "platform/TThread.h"

class StudyLoader;

// Runs one study load and ends; not reused. Created suspended: SetForm, then Start.
class TLoadThread : public TThread
{
public:
    static constexpr const char* kThreadName = "loadTh";

    TLoadThread() = default;
    ~TLoadThread() override;

    void SetForm(StudyLoader* loader) { form = loader; }

protected:
    void Execute() override;

private:
    StudyLoader* form = nullptr;
};
