#include "Application.h"
#include "FloatingPoint.h"
#include "Pictures.h"
#include "QtText.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The toolkit keeps a pointer to argc for the life of its application
// object; only the program's name is handed on, as no argument is read.
int toolkitArgc = 1;

class QtApplicationPeer : public QObject, public ApplicationPeer {
  public:
    explicit QtApplicationPeer(TApplication& application)
    {
        static char* toolkitArgv[] = {
            application.ArgumentCount() > 0 ? application.Arguments()[0] : nullptr, nullptr};
        app_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
        QGuiApplication::setDesktopFileName(QStringLiteral("de.koerper.Koerper"));
        QApplication::setWindowIcon(ApplicationIcon());
        app_->installEventFilter(this);
    }

    // The window list shows each window's own caption; handing the title to
    // the toolkit as its display name would add it to Form1's caption.
    void SetTitle(std::u16string_view) override {}

    int Run(TForm* mainForm) override
    {
        if (mainForm) {
            // Showing creates the native window, which may load system
            // libraries that touch the floating-point unit.
            mainForm->Show();
            fpmode::Install();
        }
        return QApplication::exec();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == app_.get() && event->type() == QEvent::LocaleChange)
            TApplication::ReadLocaleSettings();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::unique_ptr<QApplication> app_;
};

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

std::unique_ptr<ApplicationPeer> platform::NewApplicationPeer(TApplication& application)
{
    return std::make_unique<QtApplicationPeer>(application);
}

bool platform::CanStart()
{
    if (const char* problem = DisplayProblem()) {
        std::fprintf(stderr, "Koerper: %s; ohne Bildschirm starten mit: xvfb-run Koerper\n",
                     problem);
        return false;
    }
    return true;
}

std::u16string platform::ProgramPath()
{
    return FromQString(QCoreApplication::applicationFilePath());
}

std::u16string_view platform::PathSeparators()
{
    return u"/";
}

std::u16string platform::LowerCase(std::u16string_view text)
{
    return FromQString(ToQString(text).toLower());
}

char16_t platform::FoldCase(char16_t character)
{
    return QChar(character).toCaseFolded().unicode();
}

std::u16string platform::DecimalSymbol()
{
    return FromQString(QLocale::system().decimalPoint());
}

std::u16string_view platform::LineBreak()
{
    return u"\n";
}

platform::CodeLocation platform::LocateCode(const void* address)
{
    CodeLocation where{FromQString(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
                       reinterpret_cast<std::uintptr_t>(address)};
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname) {
        where.Module = FromQString(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName());
        where.Offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    return where;
}
