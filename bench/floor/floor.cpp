// The least a Qt Widgets program with Koerper's window can cost: the same
// twenty controls at about the same places in the same face, and nothing
// else. Start-up and memory of Koerper are measured against it.
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {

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
    QApplication app(argc, argv);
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

    window.move(444, 225);
    window.resize(964, 656);
    window.show();
    return QApplication::exec();
}
