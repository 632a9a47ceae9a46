// Time from an Alt+Z key press in the real window to both result fields
// holding their new texts and painted, over many commands in one process.
// Under X the time includes a round trip, so the server has the pixels.
//
// Usage: bench_latency [COMMANDS]   (default 1000)
#include "Application.h"
#include "ErrorDisplay.h"
#include "Formeln.h"
#include "QtAccess.h"
#include "QtText.h"
#include "Unit1.h"
#include "Zahlen.h"

#include <QGuiApplication>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    // Converts in floating point, so fractions survive: 1,500,000 ns give 1.5.
    return std::chrono::duration<double, std::milli>(d).count();
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double p)
{
    // Adding 0.999999 before the cast rounds up but leaves whole ranks alone: of 1000 values, p =
    // 99 gives 990.999999 and so rank 990; of 50 values it gives 50.499999 and so rank 50. The
    // vector must not be empty, or the clamp has no valid range.
    auto rank = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, sorted.size());
    return sorted[rank - 1];
}

struct Summary {
    double median, p99, min, max, mean;
};

// Takes a copy, so sorting leaves the caller's order alone. At least one value is needed for
// front, back and the mean; main ensures this by refusing fewer than one command.
Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return {Percentile(values, 50), Percentile(values, 99), values.front(), values.back(),
            sum / static_cast<double>(values.size())};
}

[[noreturn]] void Fail(const char* message)
{
    std::fprintf(stderr, "bench_latency: %s\n", message);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is no number, so such an argument is refused along with zero and
    // negative counts.
    const int commands = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (commands < 1)
        Fail("the number of commands must be positive");
    int errors = 0;
    SetErrorPresenter([&errors](const std::u16string&, const std::u16string& text) {
        ++errors;
        std::fprintf(stderr, "error box: %s\n", qPrintable(ToQString(text)));
    });

    TApplication application(argc, argv);
    application.CreateForm(Form1);
    QWidget* window = WindowOf(Form1);
    window->show();
    window->activateWindow();
    // A control has the keyboard focus only while its window is active, so no key can be sent
    // before this.
    if (!QTest::qWaitForWindowActive(window))
        Fail("the window did not become active");

    // Stays null on a platform other than X11; roundTrip then does nothing and the report leaves
    // out the round trip.
    xcb_connection_t* x = nullptr;
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
        x = x11->connection();
    // Waits until the server has handled every request sent so far.
    auto roundTrip = [x] {
        // The focus query serves only because it has a reply: the server handles a connection's
        // requests in order, so the reply proves that the earlier drawing was handled. xcb
        // allocates the reply with malloc, hence free.
        if (x)
            std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    };

    Form1->Eingabe1->SetText(u"10");
    // This field keeps its 10 for the whole run; the check at the end stores the same 10 as Hoehe.
    Form1->Eingabe3->SetText(u"10");
    Form1->Eingabe1->SetFocus();
    QCoreApplication::processEvents();

    // Warm-up commands run with negative i. They are checked like the others, but their times are
    // not recorded.
    const int warmUp = std::min(50, commands);
    std::vector<double> total, handler, paint;
    total.reserve(static_cast<std::size_t>(commands));
    QString lastArea = ToQString(Form1->AusgabeFlaeche->Text());
    QString lastVolume = ToQString(Form1->AusgabeVolumen->Text());
    int diameter = 10;
    for (int i = -warmUp; i < commands; ++i) {
        // Each command gets a new diameter, so both results must change.
        Form1->Eingabe1->SetText(FromQString(QString::number(++diameter)));
        // Work caused by the new input text is finished and flushed before the clock starts, so it
        // does not count towards the command.
        QCoreApplication::processEvents();
        roundTrip();

        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            Fail("no control has the focus");
        const Clock::time_point start = Clock::now();
        // keyClick delivers the key events synchronously, so the handler has run by the time it
        // returns.
        QTest::keyClick(focus, Qt::Key_Z, Qt::AltModifier);
        const Clock::time_point handled = Clock::now();
        // repaint paints at once, where update would only queue a paint event that falls outside
        // the measured span.
        WidgetOf(Form1->AusgabeFlaeche)->repaint();
        WidgetOf(Form1->AusgabeVolumen)->repaint();
        roundTrip();
        const Clock::time_point painted = Clock::now();

        // The texts are read back after the last time stamp, so checking them costs nothing in the
        // figures.
        const QString area = ToQString(Form1->AusgabeFlaeche->Text());
        const QString volume = ToQString(Form1->AusgabeVolumen->Text());
        if (area == lastArea || volume == lastVolume || area.isEmpty() || volume.isEmpty())
            Fail("Alt+Z did not change both results");
        lastArea = area;
        lastVolume = volume;
        if (i >= 0) {
            total.push_back(Ms(painted - start));
            handler.push_back(Ms(handled - start));
            paint.push_back(Ms(painted - handled));
        }
    }
    if (errors)
        Fail("a command reported an error");

    // The last results, computed again without the window.
    SpeichereEingabe(Durchmesser, diameter);
    SpeichereEingabe(Hoehe, 10);
    BerechneZylinder();
    // diameter still holds the last value entered, so the formulas must give the texts now in the
    // fields.
    if (lastArea != ToQString(ZahlZuText(Oberflaeche)) ||
        lastVolume != ToQString(ZahlZuText(Volumen)))
        Fail("the shown results differ from the formulas");

    // Each series is sorted on its own, so the medians of command and paint need not add up to the
    // total's.
    const Summary t = Summarise(total), h = Summarise(handler), p = Summarise(paint);
    std::printf("latency Alt+Z -> both results painted (%d commands, platform %s%s):\n", commands,
                qPrintable(QGuiApplication::platformName()), x ? ", with X round trip" : "");
    std::printf("  total   median %.3f ms  p99 %.3f ms  min %.3f  max %.3f  mean %.3f\n", t.median,
                t.p99, t.min, t.max, t.mean);
    std::printf("  command median %.3f ms  p99 %.3f ms  (key dispatch, handler, texts set)\n",
                h.median, h.p99);
    std::printf("  paint   median %.3f ms  p99 %.3f ms  (repaint of both fields, flush)\n",
                p.median, p.p99);
    std::printf("  last results: %s / %s\n", qPrintable(lastArea), qPrintable(lastVolume));
    return 0;
}
