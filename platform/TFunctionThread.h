#pragma once
#include <functional>
#include <string>
#include <utility>

#include "platform/TThread.h"

// A named thread that runs one function. The function polls Terminated through the thread it is
// given when it can be asked to end early.
class TFunctionThread final : public TThread
{
public:
    TFunctionThread(std::string name_, std::function<void(const TFunctionThread&)> work_)
        : name(std::move(name_)), work(std::move(work_))
    {
    }
    ~TFunctionThread() override
    {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override
    {
        NameThreadForDebugging(name);
        work(*this);
    }

private:
    std::string name;
    std::function<void(const TFunctionThread&)> work;
};
