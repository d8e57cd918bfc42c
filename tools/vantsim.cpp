// vantsim: plays the Vantrel monitor on a pseudo-terminal for trying the program without a device.
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "tests/fixtures/MonitorSimulator.h"

namespace {

std::atomic<bool> quit{false};

void OnSignal(int) { quit = true; }

template <typename T>
bool Parse(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

void Usage()
{
    std::fputs("usage: vantsim [--type 1..9] [--mode vc|ps|spont] [--rate N] [--resistance R] [--compliance C]\n"
               "               [--peep P] [--effort Pmus] [--speed X] [--link PATH]\n"
               "Plays the monitor on a pseudo-terminal; give its path (or the --link path) to the program\n"
               "in VANTORIA_SERIAL_PORTS. Commands on stdin:\n"
               "  checksum [N]   next N frames (1) with a wrong checksum\n"
               "  garbage [N]    N garbage bytes (16) before the next frame\n"
               "  unplug         close the terminal (the program sees a hang-up)\n"
               "  replug [TYPE]  a new terminal at the same link, optionally another device type\n"
               "  status | quit\n",
               stderr);
}

void Report(const MonitorSimulator& sim)
{
    if (sim.Plugged())
        std::printf("monitor type %d on %s\n", sim.DeviceType(), sim.SlavePath().c_str());
    else
        std::printf("unplugged\n");
    std::fflush(stdout);
}

bool Command(MonitorSimulator& sim, std::string_view line)
{
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const std::string_view arg = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    int n = 0;
    if (!arg.empty() && !Parse(arg, n)) {
        std::printf("not a number: %.*s\n", static_cast<int>(arg.size()), arg.data());
    } else if (word == "checksum") {
        sim.InjectChecksumErrors(arg.empty() ? 1 : n);
    } else if (word == "garbage") {
        sim.InjectGarbage(arg.empty() ? 16 : n);
    } else if (word == "unplug") {
        sim.Unplug();
        Report(sim);
    } else if (word == "replug") {
        if (!arg.empty() && (n < 1 || n > 9))
            std::printf("device type outside 1..9\n");
        else if (!sim.Plug(n))
            std::printf("%s\n", sim.Error().c_str());
        Report(sim);
    } else if (word == "status") {
        Report(sim);
    } else if (word == "quit" || word == "exit") {
        return false;
    } else if (!word.empty()) {
        std::printf("unknown command\n");
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    SyntheticLungParams lung;
    std::string link;
    double speed = 1.0;
    bool effortGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            Usage();
            return 0;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (opt == "--type")
            ok = Parse(value, lung.deviceType) && lung.deviceType >= 1 && lung.deviceType <= 9;
        else if (opt == "--mode" && value == "vc")
            lung.mode = SyntheticLungParams::Mode::VolumeControl;
        else if (opt == "--mode" && value == "ps")
            lung.mode = SyntheticLungParams::Mode::PressureSupport;
        else if (opt == "--mode" && value == "spont")
            lung.mode = SyntheticLungParams::Mode::Spontaneous;
        else if (opt == "--rate")
            ok = Parse(value, lung.rate) && lung.rate >= 1 && lung.rate <= 120;
        else if (opt == "--resistance")
            ok = Parse(value, lung.resistance) && lung.resistance > 0;
        else if (opt == "--compliance")
            ok = Parse(value, lung.compliance) && lung.compliance > 0 && lung.compliance < lung.chestWallCompliance;
        else if (opt == "--peep")
            ok = Parse(value, lung.peep);
        else if (opt == "--effort")
            ok = (effortGiven = Parse(value, lung.muscleAmplitude)) && lung.muscleAmplitude >= 0;
        else if (opt == "--speed")
            ok = Parse(value, speed) && speed > 0;
        else if (opt == "--link")
            link = value;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "vantsim: bad option %s %s\n", argv[i - 1], argv[i]);
            return 2;
        }
    }
    if (lung.mode == SyntheticLungParams::Mode::Spontaneous && !effortGiven)
        lung.muscleAmplitude = 8;

    MonitorSimulator sim(lung);
    if ((!link.empty() && !sim.SetLinkPath(link)) || !sim.Plug()) {
        std::fprintf(stderr, "vantsim: %s\n", sim.Error().c_str());
        return 1;
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Report(sim);
    std::printf("VANTORIA_SERIAL_PORTS=%s\n", link.empty() ? sim.SlavePath().c_str() : link.c_str());
    std::fflush(stdout);
    sim.Start(speed);

    std::string line;
    bool input = true;
    while (!quit) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (!input || poll(&p, 1, 200) <= 0) {
            if (!input)
                usleep(200000);
            continue;
        }
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input = false; // stdin closed: run until a signal
            continue;
        }
        for (ssize_t i = 0; i < n && !quit; ++i) {
            if (buffer[i] != '\n') {
                if (line.size() < 256)
                    line += buffer[i];
                continue;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!Command(sim, line))
                quit = true;
            line.clear();
        }
    }
    sim.Stop();
    sim.Unplug();
    return 0;
}
