#include "Application.h"
#include "Unit1.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Without any display the toolkit would abort with a page of warnings.
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("Koerper: keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt); "
                   "ohne Bildschirm starten mit: xvfb-run Koerper\n",
                   stderr);
        return 1;
    }
    return RunProgram(argc, argv, [](TApplication& app) { app.CreateForm(Form1); });
}
