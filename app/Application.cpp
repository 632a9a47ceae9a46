/*
 * Brings the program up, runs it and takes it down. RunProgram builds a TApplication, lets the
 * caller's function create the forms, and enters the event loop only if that function returns
 * normally; an Exception or std::bad_alloc thrown there becomes an error box and exit code 1. The
 * constructor sets the global Application pointer, which ApplicationTitle reads. The first form
 * adopted becomes the main window, which Run shows and the destructor deletes.
 */
#include "Application.h"

#include "Controls.h"
#include "ErrorDisplay.h"
#include "Exceptions.h"
#include "FloatingPoint.h"
#include "Pictures.h"
#include "Zahlen.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <dlfcn.h>

#include <new>

TApplication* Application = nullptr;

namespace {

// The toolkit keeps a pointer to argc for the life of its application
// object; only the program's name is handed on, as no argument is read.
int toolkitArgc = 1;

} // namespace

TApplication::TApplication(int& argc, char** argv)
{
    fpmode::Install();
    (void)OutOfMemoryError();
    ReadLocaleSettings();

    // Static for the same reason as toolkitArgc: the array must outlive this constructor.
    static char* toolkitArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    app_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
    // Installed a second time so that a change made while the toolkit was constructed does not
    // last.
    fpmode::Install();

    title_ = TitleFromPath(QCoreApplication::applicationFilePath());
    QGuiApplication::setDesktopFileName(QStringLiteral("de.koerper.Koerper"));
    QApplication::setWindowIcon(ApplicationIcon());
    app_->installEventFilter(this);
    Application = this;
}

TApplication::~TApplication()
{
    // The form goes first, while app_ is still alive: members are destroyed after this body, and
    // widgets must not outlive the QApplication.
    delete mainForm_;
    if (Application == this)
        Application = nullptr;
}

QString TApplication::TitleFromPath(const QString& programPath)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole string.
    // "/opt/KOERPER.x86.bin" is cut at the first dot to "KOERPER" and then becomes "Koerper"; the
    // first letter keeps its case.
    QString name = programPath.mid(programPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

char16_t TApplication::SeparatorFrom(const QString& decimalSymbol)
{
    // An empty symbol, or one of several code units, does not fit one char16_t and falls back to
    // the full stop.
    return decimalSymbol.size() == 1 ? decimalSymbol.front().unicode() : u'.';
}

void TApplication::ReadLocaleSettings()
{
    DecimalSeparator = SeparatorFrom(QLocale::system().decimalPoint());
}

void TApplication::Adopt(QWidget* form)
{
    // Whatever a system component did to the mode while the window was
    // made, the program's mode is in force again afterwards.
    fpmode::Install();
    if (!mainForm_)
        mainForm_ = form;
}

int TApplication::Run()
{
    if (mainForm_) {
        // Showing creates the native window, which may load system libraries
        // that touch the floating-point unit.
        mainForm_->show();
        fpmode::Install();
    }
    return QApplication::exec();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events meant for other objects, so watched is
    // compared as well as the type.
    if (watched == app_.get() && event->type() == QEvent::LocaleChange)
        ReadLocaleSettings();
    return QObject::eventFilter(watched, event);
}

QString ApplicationTitle()
{
    if (Application)
        return Application->Title();
    return TApplication::TitleFromPath(QCoreApplication::applicationFilePath());
}

namespace {

void ReportStartupFailure(const Exception& error)
{
    QString module = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(error.Address());
    Dl_info info{};
    // On success the address becomes an offset from the load base of the module that holds it:
    // 0x7f0000001234 in a module loaded at 0x7f0000000000 gives 0x1234. Otherwise the program's
    // own name and the full address stand.
    if (dladdr(error.Address(), &info) != 0 && info.dli_fname) {
        module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
        offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    PresentError(QString::fromLatin1(kStartupFailureCaption),
                 StartupFailureText(error, module, offset));
}

} // namespace

int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& createForms)
{
    TApplication application(argc, argv);
    try {
        createForms(application);
    } catch (const Exception& error) {
        ReportStartupFailure(error);
        return 1;
    } catch (const std::bad_alloc&) {
        ReportStartupFailure(OutOfMemoryError());
        return 1;
    }
    return application.Run();
}
