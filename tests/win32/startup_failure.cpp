// The real program's start-up with a main window whose creation fails: the
// system's box "Anwendungsfehler" without owner, then exit code 1.
#include "Application.h"
#include "Exceptions.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv,
                      [](TApplication&) { throw EConvertError(u"Hauptfenster nicht erstellt"); });
}
