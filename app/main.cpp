#include "Application.h"
#include "Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Whether a local X server answers at DISPLAY (":N" or ":N.S"). Other forms,
// such as remote displays, are left to the toolkit.
bool LocalServerAnswers(const char* display)
{
    if (display[0] != ':')
        return true;
    const std::string number(display + 1, std::strcspn(display + 1, "."));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return true;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // X servers listen on the abstract name as well as on the file.
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true;
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        close(fd);
        if (connected)
            return true;
    }
    return false;
}

// Without a display the toolkit would abort with a page of warnings; one
// clear line says what is wrong and what to do instead.
const char* DisplayProblem()
{
    if (Variable("QT_QPA_PLATFORM") || Variable("WAYLAND_DISPLAY"))
        return nullptr;
    const char* display = Variable("DISPLAY");
    if (!display)
        return "keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt)";
    if (!LocalServerAnswers(display))
        return "die grafische Anzeige aus DISPLAY antwortet nicht";
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (const char* problem = DisplayProblem()) {
        std::fprintf(stderr, "Koerper: %s; ohne Bildschirm starten mit: xvfb-run Koerper\n",
                     problem);
        return 1;
    }
    return RunProgram(argc, argv, [](TApplication& app) { app.CreateForm(Form1); });
}
