// The least a Qt Widgets program with Koerper's window can cost: the same
// twenty controls at about the same places in the same face, and nothing
// else. Start-up and memory of Koerper are measured against it.
//
// With FLOOR_MARKS set it also prints, on standard error, the CPU time the
// process has used when each step of its start is done: the profile of what
// the toolkit costs, step by step.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace {

bool marking = false;

void Mark(const char* step)
{
    if (!marking)
        return;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, " %s=%.1f", step,
                 static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6);
    if (std::string_view(step) == "paint")
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Marks the first paint event the window's controls receive.
class FirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint) {
            seen_ = true;
            Mark("paint");
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
};

QFont Face(int pixels)
{
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(pixels);
    return font;
}

template <class T> T* Place(QWidget* parent, int left, int top, int width, int height, int pixels)
{
    auto* control = new T(parent);
    control->setGeometry(left, top, width, height);
    control->setFont(Face(pixels));
    return control;
}

void Label(QWidget* parent, int left, int top, const QString& text)
{
    auto* label = Place<QLabel>(parent, left, top, 0, 0, 16);
    label->setText(text);
    label->adjustSize();
}

void Panel(QWidget* parent, int left, int top, int width, int height, int pixels,
           const QString& text)
{
    auto* panel = Place<QLabel>(parent, left, top, width, height, pixels);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    panel->setText(text);
}

void Edit(QWidget* parent, int left, int top, int width, const QString& text)
{
    Place<QLineEdit>(parent, left, top, width, 28, 16)->setText(text);
}

void Button(QWidget* parent, int left, int top, int width, int height, int pixels,
            const QString& text)
{
    Place<QPushButton>(parent, left, top, width, height, pixels)->setText(text);
}

} // namespace

int main(int argc, char** argv)
{
    marking = std::getenv("FLOOR_MARKS") != nullptr;
    if (marking)
        std::fputs("floor-marks", stderr);
    Mark("main");
    QApplication app(argc, argv);
    Mark("application");
    FirstPaint firstPaint;
    if (marking)
        app.installEventFilter(&firstPaint);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.setFont(Face(11));

    Label(&window, 96, 212, QString());
    Label(&window, 456, 212, QString());
    Label(&window, 104, 268, QStringLiteral("Höhe"));
    Label(&window, 112, 428, QStringLiteral("Oberfläche"));
    Label(&window, 432, 428, QStringLiteral("Volumen"));
    Label(&window, 368, 212, QStringLiteral("mm"));
    Label(&window, 720, 212, QStringLiteral("mm"));
    Label(&window, 344, 268, QStringLiteral("mm"));
    Panel(&window, 200, 48, 633, 81, 24,
          QStringLiteral("Berechnung von Oberflächen und Volumen von Körpern"));
    Button(&window, 376, 328, 113, 41, 13, QStringLiteral("&Würfel"));
    Button(&window, 104, 328, 113, 41, 13, QStringLiteral("&Zylinder"));
    Button(&window, 240, 328, 113, 41, 13, QStringLiteral("&Kegel"));
    Edit(&window, 208, 208, 153, QStringLiteral("Durchmesser/Länge"));
    Edit(&window, 208, 264, 121, QString());
    Edit(&window, 584, 208, 121, QStringLiteral("Breite"));
    Edit(&window, 232, 424, 121, QString());
    Edit(&window, 552, 424, 121, QString());
    Button(&window, 624, 512, 169, 33, 16, QStringLiteral("&Schließen"));
    Panel(&window, 104, 160, 569, 33, 13, QStringLiteral("Bitte Werte eingeben!"));
    Button(&window, 696, 328, 113, 41, 11, QStringLiteral("&Wiederholen"));

    Mark("built");
    window.move(444, 225);
    window.resize(964, 656);
    window.show();
    Mark("shown");
    return QApplication::exec();
}
