// What any Qt Widgets program pays before it draws a single text: the
// toolkit loaded, the application object, and a window of Koerper's size
// holding one frame (so that its paint is not a plain background fill). No
// font is ever loaded. Shown beside the floor so that the share of the
// start-up no program can skip is measured in every run.
#include <QApplication>
#include <QFrame>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    auto* frame = new QFrame(&window);
    frame->setFrameStyle(QFrame::Box);
    frame->setGeometry(0, 0, 964, 656);
    window.move(444, 225);
    window.resize(964, 656);
    window.show();
    return QApplication::exec();
}
