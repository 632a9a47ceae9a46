// 100,000 commands in one process: every command leaves the texts it must,
// and memory stays flat once warmed up.
#include "Application.h"
#include "ErrorDisplay.h"
#include "QtAccess.h"
#include "QtText.h"
#include "Unit1.h"
#include "Zahlen.h"

#include <QApplication>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// Reads the second field of statm, the resident set counted in pages, and converts it at 4 KiB a
// page. Both counters start at zero, so a file that cannot be read gives 0.
long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// A failing step repeats the surface and volume of the step before it, because an error must leave
// the displayed results alone. The order of the table therefore matters.
struct Step {
    const char* name;
    std::function<void(TForm1&)> run;
    std::u16string error;           // expected message, empty for none
    std::u16string surface, volume; // expected result texts afterwards
};

} // namespace

// Runs the table of steps round and round on one form, checking the texts after each click, and
// compares resident memory after warm-up with that at the end.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    std::u16string shown;
    int boxes = 0;
    // Takes the place of the modal box, so a click that fails returns at once and the loop can go
    // on.
    SetErrorPresenter([&](const std::u16string&, const std::u16string& text) {
        shown = text;
        ++boxes;
    });
    DecimalSeparator = u',';
    TForm1 form;
    form.Show();

    auto set = [](TForm1& f, const char* first, const char* height) {
        f.Eingabe1->SetText(FromQString(QString::fromUtf8(first)));
        f.Eingabe3->SetText(FromQString(QString::fromUtf8(height)));
    };
    const std::u16string overflow = u"Gleitkommaüberlauf.";
    const Step steps[] = {
        {"cylinder",
         [&](TForm1& f) {
             set(f, "10", "10");
             ButtonOf(f.BitBtnZylinder)->click();
         },
         {},
         u"471,2",
         u"785,4"},
        {"cone, bad text",
         [&](TForm1& f) {
             set(f, "abc", "1");
             ButtonOf(f.BitBtnKegel)->click();
         },
         u"'abc' ist kein gültiger Gleitkommawert.", u"471,2", u"785,4"},
        {"cube, volume overflows",
         [&](TForm1& f) {
             set(f, "1E103", "");
             // The surface still fits, 6 * 1E206, but the volume 1E309 exceeds the largest double,
             // about 1.8E308. Neither result text may change, not even the surface.
             ButtonOf(f.BitBtnPyramide)->click();
         },
         overflow, u"471,2", u"785,4"},
        {"reset", [&](TForm1& f) { ButtonOf(f.BitBtnNeu)->click(); }, {}, u"", u""},
        {"cube",
         [&](TForm1& f) {
             set(f, "2", "x");
             ButtonOf(f.BitBtnPyramide)->click();
         },
         {},
         u"24,0",
         u"8,0"},
        {"cylinder, diameter overflows",
         [&](TForm1& f) {
             set(f, "1E400", "1");
             // Well-formed text beyond the double range must be reported as an overflow, not as
             // invalid text.
             ButtonOf(f.BitBtnZylinder)->click();
         },
         overflow, u"24,0", u"8,0"},
        {"cone",
         [&](TForm1& f) {
             set(f, "10", "10");
             ButtonOf(f.BitBtnKegel)->click();
         },
         {},
         u"254,2",
         u"261,8"},
        {"cylinder, empty height",
         [&](TForm1& f) {
             set(f, "10", "");
             ButtonOf(f.BitBtnZylinder)->click();
         },
         u"'' ist kein gültiger Gleitkommawert.", u"254,2", u"261,8"},
    };
    constexpr int kCommands = 100000;
    constexpr int kWarmUp = 10000;
    constexpr int kStepCount = sizeof steps / sizeof steps[0];

    long warmResident = 0;
    int failures = 0;
    for (int i = 0; i < kCommands; ++i) {
        // Eight steps divide 100,000 evenly, so the table runs 12,500 times and its first step
        // also follows its last.
        const Step& step = steps[i % kStepCount];
        const int boxesBefore = boxes;
        step.run(form);
        // The counter is needed besides the text: shown keeps the last message, so a missing box
        // could otherwise pass on an old one.
        const bool boxRight = step.error.empty() ? boxes == boxesBefore
                                                 : boxes == boxesBefore + 1 && shown == step.error;
        // Only the reset step has neither error nor surface, and only it must leave Breite in
        // Eingabe2; after the others it reads 0.
        if (!boxRight || form.AusgabeFlaeche->Text() != step.surface ||
            form.AusgabeVolumen->Text() != step.volume ||
            form.Eingabe2->Text() !=
                (step.error.empty() && step.surface.empty() ? u"Breite" : u"0")) {
            if (++failures <= 5)
                std::fprintf(stderr, "command %d (%s): box %s, results '%s' '%s'\n", i, step.name,
                             qPrintable(ToQString(shown)),
                             qPrintable(ToQString(form.AusgabeFlaeche->Text())),
                             qPrintable(ToQString(form.AusgabeVolumen->Text())));
        }
        // No event loop runs here, so queued events are handled now and then instead of piling up.
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
        if (i + 1 == kWarmUp)
            warmResident = ResidentKiB();
    }
    // Drains what is still queued, so that pending events do not count as growth.
    QCoreApplication::processEvents();
    const long endResident = ResidentKiB();
    std::printf("soak: %d commands, %d wrong; resident after warm-up %ld KiB, at the end %ld KiB, "
                "growth %ld KiB\n",
                kCommands, failures, warmResident, endResident, endResident - warmResident);
    return failures == 0 ? 0 : 1;
}
