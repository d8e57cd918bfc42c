// vantsim: plays the Vantrel monitor and the CO2 sensor on pseudo-terminals for trying the program
// without the devices.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "acquisition/DeviceType.h"
#include "tools/sim/CapnographSimulator.h"
#include "tools/sim/MonitorSimulator.h"

namespace {

// Set by SIGINT or SIGTERM and by the quit command; the stdin loop checks it.
std::atomic<bool> quit{false};

void OnSignal(int) { quit = true; }

template <typename T>
bool Parse(std::string_view text, T& value)
{
    // Both checks are needed: "12x" parses but stops early and is refused, and an empty word gives
    // an error.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

void Usage()
{
    std::fputs("usage: vantsim [--type 1..9] [--mode vc|ps|spont] [--rate N] [--resistance R] [--compliance C]\n"
               "               [--peep P] [--effort Pmus] [--speed X] [--link PATH] [--co2] [--co2-link PATH]\n"
               "Plays the monitor (and with --co2 the CO2 sensor, on the same patient) on pseudo-terminals;\n"
               "give the printed VANTORIA_SERIAL_PORTS to the program. Commands on stdin; it ends when stdin\n"
               "closes:\n"
               "  checksum [N]         next N monitor frames (1) with a wrong checksum\n"
               "  garbage [N]          N garbage bytes (16) before the next monitor frame\n"
               "  unplug               close the monitor's terminal (the program sees a hang-up)\n"
               "  replug [TYPE]        a new terminal at the same link, optionally another device type\n"
               "  co2 unplug | co2 replug | co2 status S1 S2   the CO2 sensor likewise; its status bytes\n"
               "  co2 garbage [N]      N garbage bytes (16) before the next CO2 packet\n"
               "  co2 lose [I]         the next CO2 packet without its byte I (3: the CO2 high byte)\n"
               "  status | quit\n",
               stderr);
}

void Report(const MonitorSimulator& sim, const CapnographSimulator* co2)
{
    if (sim.Plugged())
        std::printf("monitor type %d on %s\n", sim.DeviceType(), sim.SlavePath().c_str());
    else
        std::printf("monitor unplugged\n");
    if (co2 && co2->Plugged())
        std::printf("CO2 sensor on %s\n", co2->SlavePath().c_str());
    else if (co2)
        std::printf("CO2 sensor unplugged\n");
    std::fflush(stdout);
}

// Splits on spaces only, so a tab stays inside a word. For example, "  garbage  8" gives "garbage"
// and "8".
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        // If there is no further space, find gives npos, and min makes the rest of the line the
        // last word.
        const size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

// The i-th number given, or `fallback` when fewer were given.
int Arg(const std::vector<int>& n, size_t i, int fallback) { return i < n.size() ? n[i] : fallback; }

// False for quit. A command that starts with "co2" is for the CO2 sensor.
bool Command(MonitorSimulator& sim, CapnographSimulator* co2, std::string_view line)
{
    std::vector<std::string_view> w = Words(line);
    // A bare "co2" also counts as a CO2 command. It then has no command word and is reported as
    // unknown.
    const bool forCo2 = !w.empty() && w[0] == "co2";
    if (forCo2 && !co2) {
        std::printf("no CO2 sensor (start with --co2)\n");
        std::fflush(stdout);
        return true;
    }
    // Drops "co2" so the CO2 command is parsed at the same positions as a monitor command.
    if (forCo2)
        w.erase(w.begin());
    std::vector<int> n;
    // Every word after the command must be an int. One bad word rejects the whole command before
    // anything runs.
    for (size_t i = 1; i < w.size(); ++i) {
        int v = 0;
        if (!Parse(w[i], v)) {
            std::printf("not a number: %.*s\n", static_cast<int>(w[i].size()), w[i].data());
            std::fflush(stdout);
            return true;
        }
        n.push_back(v);
    }
    const std::string_view word = w.empty() ? std::string_view() : w[0];
    // Unplug, replug and the error text work on either device through the shared base class.
    SimulatedDevice& device = forCo2 ? static_cast<SimulatedDevice&>(*co2) : sim;
    if (word == "unplug") {
        device.Unplug();
        Report(sim, co2);
    } else if (word == "replug") {
        // Only the monitor takes a type. Without one, 0 is passed to Plug.
        if (!forCo2 && !n.empty() && !DeviceType::IsKnown(n[0]))
            std::printf("device type outside 1..9\n");
        else if (!(forCo2 ? co2->Plug() : sim.Plug(Arg(n, 0, 0))))
            std::printf("%s\n", device.Error().c_str());
        Report(sim, co2);
    } else if (word == "garbage") {
        if (forCo2)
            co2->InjectGarbage(Arg(n, 0, 16));
        else
            sim.InjectGarbage(Arg(n, 0, 16));
    } else if (forCo2 && word == "status" && n.size() == 2) {
        co2->SetStatus(n[0], n[1]);
    } else if (forCo2 && word == "lose") {
        co2->LoseByte(Arg(n, 0, 3));
    } else if (!forCo2 && word == "checksum") {
        sim.InjectChecksumErrors(Arg(n, 0, 1));
    } else if (!forCo2 && word == "status") {
        Report(sim, co2);
    } else if (!forCo2 && (word == "quit" || word == "exit")) {
        return false;
    } else if (forCo2 || !word.empty()) {
        std::printf("unknown command\n");
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    SyntheticLungParams lung;
    std::string link, co2Link;
    bool withCo2 = false;
    double speed = 1.0;
    bool effortGiven = false;
    // Every option except --help and --co2 takes the next argument as its value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            Usage();
            return 0;
        }
        if (opt == "--co2") {
            withCo2 = true;
            continue;
        }
        // A value option given last, with nothing after it, prints the usage and exits with status
        // 2.
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (opt == "--type")
            ok = Parse(value, lung.deviceType) && DeviceType::IsKnown(lung.deviceType);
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
        else if (opt == "--co2-link")
            co2Link = value;
        else
            ok = false;
        if (!ok) {
            // `i` has already moved onto the value, so these are the option and its value.
            std::fprintf(stderr, "vantsim: bad option %s %s\n", argv[i - 1], argv[i]);
            return 2;
        }
    }
    // Giving a CO2 link implies --co2.
    withCo2 = withCo2 || !co2Link.empty();
    if (lung.mode == SyntheticLungParams::Mode::Spontaneous && !effortGiven)
        lung.muscleAmplitude = 8;

    MonitorSimulator sim(lung);
    // The link path is set before Plug, so the first plug already creates the link.
    if ((!link.empty() && !sim.SetLinkPath(link)) || !sim.Plug()) {
        std::fprintf(stderr, "vantsim: %s\n", sim.Error().c_str());
        return 1;
    }
    std::unique_ptr<CapnographSimulator> co2;
    if (withCo2) {
        // The CO2 sensor reads the monitor's current CO2 through this lambda, which holds `sim` by
        // reference.
        co2 = std::make_unique<CapnographSimulator>([&sim] { return sim.LatestCo2(); });
        if ((!co2Link.empty() && !co2->SetLinkPath(co2Link)) || !co2->Plug()) {
            std::fprintf(stderr, "vantsim: %s\n", co2->Error().c_str());
            return 1;
        }
    }
    // No SA_RESTART, so a signal makes poll or read fail with EINTR and the loop rechecks `quit`.
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write that finds no reader then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    Report(sim, co2.get());
    // The monitor first: the program takes the first port that looks like one.
    std::string ports = link.empty() ? sim.SlavePath() : link;
    // Appended piece by piece: GCC 12 at -O3 takes a literal put before a temporary string for
    // an overlapping copy (a false -Wrestrict).
    if (co2) {
        ports += ':';
        ports += co2Link.empty() ? co2->SlavePath() : co2Link;
    }
    std::printf("VANTORIA_SERIAL_PORTS=%s\n", ports.c_str());
    std::fflush(stdout);
    // Started only after the ports are printed, so the printed paths are ready before any data
    // flows.
    sim.Start(speed);
    if (co2)
        co2->Start();

    std::string line;
    while (!quit) {
        // The 200 ms timeout lets a signal's `quit` be noticed even while stdin is idle.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        // A read cut short by a signal is retried; end of input or an error ends the loop.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // stdin closed: whoever started the simulator is gone or done with it
        // Stops at a quit command, dropping the rest of the buffer.
        for (ssize_t i = 0; i < n && !quit; ++i) {
            if (buffer[i] != '\n') {
                // Lines are capped at 256 characters; the excess is dropped and the truncated line
                // still runs as a command.
                if (line.size() < 256)
                    line += buffer[i];
                continue;
            }
            // Removes the carriage return from CRLF input so that commands still match.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!Command(sim, co2.get(), line))
                quit = true;
            line.clear();
        }
    }
    // The devices' destructors stop them and remove their links, the CO2 sensor (which reads the
    // monitor's CO2) first.
    return 0;
}
