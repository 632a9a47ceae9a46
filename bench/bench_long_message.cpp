// Time from pressing a solid button with 1 MiB of text in the first field to
// the real error box being on screen, and the box's own size.
//
// Usage: bench_long_message [RUNS]   (default 5)
#include "Application.h"
#include "QtAccess.h"
#include "Unit1.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TApplication application(argc, argv);
    TForm1 form;
    form.Show();
    form.Eingabe1->SetText(std::u16string(1 << 20, u'9'));

    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    QSize boxSize;
    qsizetype shown = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        // The box is modal; look for it from inside its own loop and close it.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            boxSize = box->size();
            if (const auto* text = box->findChild<QLabel*>(QStringLiteral("message")))
                shown = text->text().size();
            poll.stop();
            box->accept();
        });
        poll.start(0);
        ButtonOf(form.BitBtnZylinder)->click();
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::fprintf(stderr, "bench_long_message: no box appeared\n");
        return 1;
    }
    std::printf("error box for a 1 MiB field text: median %.1f ms, max %.1f ms over %d runs; box "
                "%dx%d px showing %lld characters\n",
                times[times.size() / 2], times.back(), runs, boxSize.width(), boxSize.height(),
                static_cast<long long>(shown));
    return 0;
}
