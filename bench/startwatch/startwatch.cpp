// Launches one program on the current X display and reports, in
// milliseconds from its exec, when its top-level window was mapped and when
// that window was first completely painted. Optionally also samples its
// memory at a fixed time after exec, or its activity over an idle period.
//
// Usage: startwatch [--memory-at MS] [--then COMMAND] [--idle S] [--timeout MS]
//                   [--server-pid PID] [--verbose] -- PROGRAM [ARGS...]
// The CPU time the program used until painted is reported too, and with
// --server-pid that of the X server over the same span.
// COMMAND runs through the shell once the window is painted, before the idle
// period: to put the window into the state to be watched.
// Prints one line of key=value pairs on standard output.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The monotonic clock does not jump when the wall clock is set, and it is the same for all
// processes, so the child's time stamp can be subtracted from the parent's.
double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool verbose = false;
// The moment just before the exec, received from the child through a pipe. Until then it is 0, and
// Log prints the bare clock.
double startMs = 0;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    if (!verbose)
        return;
    std::fprintf(stderr, "[%9.3f] ", NowMs() - startMs);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "startwatch: %s\n", message.c_str());
    std::exit(1);
}

// A top-level window that the program created, with the damage seen on it
// since it was mapped.
struct Watched {
    // Zero until watch has created the damage object, which is how watch recognises a new window.
    Damage damage = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool overrideRedirect = false;
    // Set only for a window large enough to be a main window and not override-redirect; damage to
    // others is ignored.
    bool mapped = false;
    // The union of the damaged rectangles since the window was mapped or since its last uniform
    // fill. Created together with damage.
    Region damaged = nullptr;
};

// Errors are expected and harmless here: a window gone before it was
// watched, or one that takes no damage object (input-only).
int IgnoreErrors(Display*, XErrorEvent* error)
{
    // Returning lets the run go on; Xlib's default handler would end the process.
    Log("X error code %d request %d", error->error_code, error->request_code);
    return 0;
}

// The part of a top-level window that lies on the screen, in the window's
// coordinates: only that part can be painted and read back.
XRectangle Visible(int x, int y, int width, int height, int screenWidth, int screenHeight)
{
    // At x = -20 the visible part starts at column 20. On a screen 1280 wide, a window at x = 1100
    // with width 300 ends at column 180.
    const int left = std::max(0, -x), top = std::max(0, -y);
    const int right = std::min(width, screenWidth - x);
    const int bottom = std::min(height, screenHeight - y);
    // A window wholly off the screen gives an empty rectangle, which covered and LooksPainted both
    // answer with false.
    if (right <= left || bottom <= top)
        return {};
    return {static_cast<short>(left), static_cast<short>(top),
            static_cast<unsigned short>(right - left), static_cast<unsigned short>(bottom - top)};
}

// True when sampled rows of the window show more than one colour: the
// server's background fill, or the black root showing through, are uniform.
bool LooksPainted(Display* display, Window window, const XRectangle& visible)
{
    constexpr int kRows = 24;
    std::set<unsigned long> colours;
    for (int i = 0; i < kRows && visible.height > 0; ++i) {
        // Spreads the 24 rows evenly from first to last: for a height of 656 they run 0, 28, 56
        // and so on to 655.
        const int y = visible.y + (visible.height - 1) * i / (kRows - 1);
        XImage* row =
            XGetImage(display, window, visible.x, y, visible.width, 1, AllPlanes, ZPixmap);
        // No image comes back if, for example, the window has gone in the meantime; that counts as
        // not painted.
        if (!row)
            return false;
        for (int x = 0; x < visible.width; ++x)
            colours.insert(XGetPixel(row, x, 0));
        XDestroyImage(row);
        // The set carries over from row to row, so two uniform rows of different colours are
        // enough.
        if (colours.size() > 1)
            return true;
    }
    return false;
}

struct Memory {
    // -1 remains if the process's file cannot be read, which tells a missing figure from a real
    // zero.
    long rssKb = -1, pssKb = -1;
};

Memory ReadMemory(pid_t pid)
{
    Memory memory;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line. The colon belongs to the key, so
        // longer names such as Pss_Anon do not match.
        if (line.rfind("Rss:", 0) == 0)
            memory.rssKb = std::atol(line.c_str() + 4);
        else if (line.rfind("Pss:", 0) == 0)
            memory.pssKb = std::atol(line.c_str() + 4);
    }
    return memory;
}

struct Activity {
    long voluntary = 0, nonvoluntary = 0;
    long ticks = 0;      // utime + stime of the whole process
    long long runNs = 0; // time on a CPU, summed over its threads
    int threads = 0;
};

// Context switches and run time are summed over the threads that exist now; a thread that has
// ended is missing from them, while the ticks come from the process as a whole. For a process that
// is gone everything stays 0. Callers take two readings and use the difference.
Activity ReadActivity(pid_t pid)
{
    Activity activity;
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR* tasks = opendir((base + "/task").c_str())) {
        while (const dirent* entry = readdir(tasks)) {
            // Skips "." and ".."; the other entries are thread ids.
            if (entry->d_name[0] == '.')
                continue;
            ++activity.threads;
            const std::string task = base + "/task/" + entry->d_name;
            std::ifstream status(task + "/status");
            std::string line;
            while (std::getline(status, line)) {
                // Matching at the start of the line keeps this test from also hitting
                // "nonvoluntary_ctxt_switches:".
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    activity.voluntary += std::atol(line.c_str() + line.find(':') + 1);
                else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                    activity.nonvoluntary += std::atol(line.c_str() + line.find(':') + 1);
            }
            std::ifstream schedstat(task + "/schedstat");
            long long ns = 0;
            // The first number in schedstat is the time spent on a CPU, in nanoseconds.
            if (schedstat >> ns)
                activity.runNs += ns;
        }
        closedir(tasks);
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; fields are counted after its ")".
    const auto close = text.rfind(')');
    if (close != std::string::npos) {
        // Skips the ")" and the space after it, so the first field read is number 3, the state;
        // utime is then 14 and stime 15.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14)
                utime = std::atol(field.c_str());
            if (index == 15) {
                stime = std::atol(field.c_str());
                break;
            }
        }
        activity.ticks = utime + stime;
    }
    return activity;
}

void SleepMs(double ms)
{
    if (ms <= 0)
        return;
    timespec ts{};
    // 2500.5 ms become 2 s and 500,500,000 ns, as tv_nsec must stay below one second.
    ts.tv_sec = static_cast<time_t>(ms / 1e3);
    ts.tv_nsec = static_cast<long>((ms - static_cast<double>(ts.tv_sec) * 1e3) * 1e6);
    // When a signal interrupts it, nanosleep stores the time left in ts, so the next round sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void Stop(pid_t pid)
{
    // The negative pid addresses the whole process group, so helpers started by the program get
    // the signal too. This works because main makes the child the leader of its own group.
    kill(-pid, SIGTERM);
    // 200 rounds of 10 ms give the program about two seconds to end before SIGKILL. waitpid also
    // reaps it, so no zombie is left.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        SleepMs(10);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // A negative value means that the option was not given and the measurement is left out.
    double memoryAtMs = -1;
    double idleS = -1;
    double timeoutMs = 20000;
    const char* then = nullptr;
    pid_t serverPid = 0;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        // Everything after "--" belongs to the program, even where it looks like an option; first
        // then points at its name.
        if (arg == "--") {
            ++first;
            break;
        }
        if (arg == "--verbose")
            verbose = true;
        else if (arg == "--memory-at" && first + 1 < argc)
            memoryAtMs = std::atof(argv[++first]);
        else if (arg == "--then" && first + 1 < argc)
            then = argv[++first];
        else if (arg == "--idle" && first + 1 < argc)
            idleS = std::atof(argv[++first]);
        else if (arg == "--server-pid" && first + 1 < argc)
            serverPid = static_cast<pid_t>(std::atol(argv[++first]));
        else if (arg == "--timeout" && first + 1 < argc)
            timeoutMs = std::atof(argv[++first]);
        else
            Fail("unknown option " + arg);
    }
    if (first >= argc)
        Fail("usage: startwatch [--memory-at MS] [--then COMMAND] [--idle S] [--timeout MS] "
             "[--server-pid PID] [--verbose] -- PROGRAM [ARGS...]");

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the display");
    XSetErrorHandler(IgnoreErrors);
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError))
        Fail("the X server has no DAMAGE extension");
    int major = 0, minor = 0;
    XDamageQueryVersion(display, &major, &minor);
    const Window root = DefaultRootWindow(display);
    // Selected before the fork, and synchronised with the server, so that no window of the program
    // can be created unnoticed.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    // The server has been running for some time, so its CPU time up to here is subtracted later.
    const long long serverBeforeNs = serverPid ? ReadActivity(serverPid).runNs : 0;

    // The child reports the moment just before its exec, so the clock
    // starts there and not at the fork.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        Fail("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        Fail("fork failed");
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever of them runs first.
        setpgid(0, 0);
        close(ConnectionNumber(display));
        close(pipeFds[0]);
        const double t0 = NowMs();
        if (write(pipeFds[1], &t0, sizeof t0) != sizeof t0)
            _exit(126);
        close(pipeFds[1]);
        execvp(argv[first], argv + first);
        // _exit leaves without running exit handlers or flushing buffers copied from the parent. A
        // failed exec shows up in the event loop as a program that ended early.
        _exit(127);
    }
    setpgid(pid, pid);
    // With the parent's write end closed, read meets end of file if the child dies before writing;
    // otherwise it would wait for ever.
    close(pipeFds[1]);
    if (read(pipeFds[0], &startMs, sizeof startMs) != sizeof startMs)
        Fail("the child did not start");
    close(pipeFds[0]);
    Log("exec %s (pid %d), monotonic clock %.3f ms", argv[first], pid, startMs);

    std::map<Window, Watched> windows;
    double mapMs = -1, paintMs = -1;
    Window shown = 0;
    bool lateChecked = false, late = false;
    constexpr double kLateMs = 500;

    // Records a window's geometry and starts tracking its damage on the first call; later calls
    // only update the geometry. Raw rectangles are reported for each drawing operation, so the
    // damage need not be subtracted to get further events.
    auto watch = [&](Window w, int x, int y, int width, int height, bool overrideRedirect) {
        Watched& entry = windows[w];
        entry.x = x;
        entry.y = y;
        entry.width = width;
        entry.height = height;
        entry.overrideRedirect = overrideRedirect;
        if (!entry.damage) {
            entry.damage = XDamageCreate(display, w, XDamageReportRawRectangles);
            entry.damaged = XCreateRegion();
        }
        // Stays valid while other windows are added, since a std::map does not move its elements.
        return &entry;
    };
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    auto visible = [&](const Watched& entry) {
        return Visible(entry.x, entry.y, entry.width, entry.height, screenWidth, screenHeight);
    };
    auto covered = [](const Watched& entry, const XRectangle& visible) {
        // RectangleIn means that the whole visible part lies in the damaged region; a partial
        // overlap is not enough.
        return visible.width > 0 && XRectInRegion(entry.damaged, visible.x, visible.y,
                                                  visible.width, visible.height) == RectangleIn;
    };

    const int fd = ConnectionNumber(display);
    while (paintMs < 0) {
        // Time-out and program end are tested on each pass, so a steady stream of events cannot
        // hide them.
        if (NowMs() - startMs > timeoutMs) {
            Stop(pid);
            Fail("no painted window within the time-out");
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            Fail(std::string("the program ended before painting its window: ") + argv[first]);
        // XPending also moves events from the socket into Xlib's queue. Polling without asking it
        // first could wait for events that have already been read.
        if (!XPending(display)) {
            pollfd p{fd, POLLIN, 0};
            // Waits at most 50 ms, so the tests at the top of the loop still run while the server
            // is silent.
            poll(&p, 1, 50);
            if (!XPending(display)) {
                // Damage created too late to see the first frame: the
                // content tells, and the time is when it was seen.
                if (shown && !lateChecked && NowMs() - startMs - mapMs > kLateMs) {
                    // Done once per run; if the window still looks uniform now, only damage events
                    // can end the loop.
                    lateChecked = true;
                    if (LooksPainted(display, shown, visible(windows[shown]))) {
                        paintMs = NowMs() - startMs;
                        // Printed as late=1, because the time is then an upper bound and not the
                        // moment of painting.
                        late = true;
                    }
                }
                continue;
            }
        }
        // Taken before the event is handled, so the cost of reading pixels back is not part of the
        // reported time.
        const double now = NowMs() - startMs;
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            const auto& e = event.xcreatewindow;
            Log("create 0x%lx %dx%d%s", e.window, e.width, e.height,
                e.override_redirect ? " override-redirect" : "");
            watch(e.window, e.x, e.y, e.width, e.height, e.override_redirect);
        } else if (event.type == ConfigureNotify && event.xconfigure.event == root) {
            const auto& e = event.xconfigure;
            auto found = windows.find(e.window);
            if (found != windows.end()) {
                Log("configure 0x%lx %dx%d", e.window, e.width, e.height);
                // Position and size are kept current because they decide which part must be
                // covered.
                found->second.x = e.x;
                found->second.y = e.y;
                found->second.width = e.width;
                found->second.height = e.height;
            }
        } else if (event.type == MapNotify && event.xmap.event == root) {
            const auto& e = event.xmap;
            Watched* entry = nullptr;
            if (auto found = windows.find(e.window); found != windows.end()) {
                entry = &found->second;
            } else {
                XWindowAttributes a{};
                // No create event was recorded for this window, so its geometry is asked for; if
                // it has gone already, it is skipped.
                if (!XGetWindowAttributes(display, e.window, &a))
                    continue;
                entry = watch(e.window, a.x, a.y, a.width, a.height, a.override_redirect);
            }
            Log("map 0x%lx %dx%d%s", e.window, entry->width, entry->height,
                e.override_redirect ? " override-redirect" : "");
            // Tiny or override-redirect windows are helpers, not the main window.
            if (e.override_redirect || entry->width < 50 || entry->height < 50)
                continue;
            entry->mapped = true;
            // The first window that qualifies sets the map time; later ones leave it alone.
            if (!shown) {
                shown = e.window;
                mapMs = now;
            }
        } else if (event.type == damageEvent + XDamageNotify) {
            // The server assigns the extension's event numbers at run time, which is why the type
            // is compared with damageEvent and the event is read through the extension's own
            // structure.
            const auto& e = *reinterpret_cast<XDamageNotifyEvent*>(&event);
            auto found = windows.find(e.drawable);
            if (found == windows.end())
                continue;
            Watched& entry = found->second;
            Log("damage 0x%lx %dx%d+%d+%d%s", e.drawable, e.area.width, e.area.height, e.area.x,
                e.area.y, entry.mapped ? "" : " (not mapped)");
            if (!entry.mapped)
                continue;
            XRectangle area{e.area.x, e.area.y, e.area.width, e.area.height};
            XUnionRectWithRegion(&area, entry.damaged, entry.damaged);
            const XRectangle onScreen = visible(entry);
            // more is set while further rectangles of the same report follow, so the test waits
            // for the last. Two damaged halves of 964x328 together cover a window of 964x656.
            if (!e.more && covered(entry, onScreen)) {
                if (LooksPainted(display, e.drawable, onScreen)) {
                    paintMs = now;
                    if (!shown) {
                        shown = e.drawable;
                        mapMs = now;
                    }
                } else {
                    Log("covered but uniform: a background fill");
                    // The region starts empty again, so the real content must cover the whole
                    // visible part once more.
                    XDestroyRegion(entry.damaged);
                    entry.damaged = XCreateRegion();
                }
            }
        }
    }
    // The program began with the fork, so its total needs no baseline.
    const long long programNs = ReadActivity(pid).runNs;
    const long long serverNs = serverPid ? ReadActivity(serverPid).runNs - serverBeforeNs : 0;
    Log("painted");

    std::printf("map_ms=%.2f paint_ms=%.2f%s cpu_ms=%.2f", mapMs, paintMs, late ? " late=1" : "",
                static_cast<double>(programNs) / 1e6);
    if (serverPid)
        std::printf(" server_cpu_ms=%.2f", static_cast<double>(serverNs) / 1e6);
    if (memoryAtMs >= 0) {
        // With --memory-at 3000 and 420 ms gone, this sleeps 2580 ms. If the moment has passed, it
        // returns at once, and mem_at_ms shows the real time of the sample.
        SleepMs(memoryAtMs - (NowMs() - startMs));
        const Memory memory = ReadMemory(pid);
        std::printf(" mem_at_ms=%.0f rss_kb=%ld pss_kb=%ld", NowMs() - startMs, memory.rssKb,
                    memory.pssKb);
    }
    // system waits for the command to end, so the idle period starts with its effect in place. A
    // non-zero status ends the run.
    if (then && std::system(then) != 0) {
        Stop(pid);
        Fail(std::string("the command failed: ") + then);
    }
    if (idleS > 0) {
        // Let whatever follows the first frame settle before counting.
        SleepMs(1000);
        const Activity before = ReadActivity(pid);
        const double from = NowMs();
        SleepMs(idleS * 1e3);
        const Activity after = ReadActivity(pid);
        // The span is measured, since a sleep can last longer than asked.
        const double span = NowMs() - from;
        // Ticks per second: at 100, a difference of 3 ticks is 30 ms. The run time in nanoseconds
        // shows activity too short for a tick.
        const long tick = sysconf(_SC_CLK_TCK);
        std::printf(" idle_ms=%.0f threads=%d ctxsw_vol=%ld ctxsw_nonvol=%ld cpu_ticks_ms=%.0f "
                    "cpu_run_ms=%.3f",
                    span, after.threads, after.voluntary - before.voluntary,
                    after.nonvoluntary - before.nonvoluntary,
                    static_cast<double>(after.ticks - before.ticks) * 1e3 /
                        static_cast<double>(tick),
                    static_cast<double>(after.runNs - before.runNs) / 1e6);
    }
    std::printf("\n");
    // The result line is out before Stop, which may take seconds.
    std::fflush(stdout);
    Stop(pid);
    XCloseDisplay(display);
    return 0;
}
