#include "Application.h"
#include "FloatingPoint.h"
#include "Pictures.h"
#include "QtText.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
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

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Whether a server accepts connections on a local socket, named in the
// file system or, with `abstract`, in the abstract namespace. A name too
// long to test counts as answering.
bool SocketAnswers(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (offset + path.size() >= sizeof address.sun_path)
        return true;
    std::memcpy(address.sun_path + offset, path.c_str(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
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
    // X servers listen on the abstract name as well as on the file.
    const std::string path = "/tmp/.X11-unix/X" + number;
    return SocketAnswers(path, true) || SocketAnswers(path, false);
}

// Whether the Wayland compositor named by WAYLAND_DISPLAY answers: a path,
// or a name in XDG_RUNTIME_DIR.
bool CompositorAnswers(const char* wayland)
{
    if (wayland[0] == '/')
        return SocketAnswers(wayland, false);
    const char* runtime = Variable("XDG_RUNTIME_DIR");
    return runtime && SocketAnswers(std::string(runtime) + "/" + wayland, false);
}

bool XServerAnswers()
{
    const char* display = Variable("DISPLAY");
    return display && LocalServerAnswers(display);
}

// Without a display the toolkit would abort with a page of warnings; one
// clear line says what is wrong and what to do instead.
const char* DisplayProblem()
{
    if (Variable("QT_QPA_PLATFORM") || XServerAnswers())
        return nullptr;
    const char* wayland = Variable("WAYLAND_DISPLAY");
    if (wayland && CompositorAnswers(wayland))
        return nullptr;
    if (Variable("DISPLAY"))
        return "die grafische Anzeige aus DISPLAY antwortet nicht";
    if (wayland)
        return "die grafische Anzeige aus WAYLAND_DISPLAY antwortet nicht";
    return "keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt)";
}

// Settings the toolkit reads when its application object is made; each is
// left alone where the user has set it.
void PrepareToolkit()
{
    // The toolkit would scale the whole window, its stored place and size
    // included; the form scales its controls by its font instead.
    if (!Variable("QT_ENABLE_HIGHDPI_SCALING"))
        setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    // A Wayland client cannot ask for a place on the screen; where the
    // session also offers X11, the window asks for its stored place there.
    if (!Variable("QT_QPA_PLATFORM") && Variable("WAYLAND_DISPLAY") && XServerAnswers())
        setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// The toolkit's own texts (context menus, standard buttons) in German,
// whatever the locale.
void InstallGermanTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// A held key repeats. The X server sends each repeat as a release and a
// press, which the toolkit tells from a real release only if the press has
// already arrived; on a busy machine it sometimes has not, and a held Space
// presses its button before it is let go. Asked to, the server sends the
// repeats as presses alone. libX11 is the toolkit's, loaded with it.
void ReportRepeatsAsPresses(QGuiApplication& app)
{
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xlib)
        return;
    using SetDetectableAutoRepeat = int (*)(Display*, int, int*);
    if (auto* set =
            reinterpret_cast<SetDetectableAutoRepeat>(dlsym(xlib, "XkbSetDetectableAutoRepeat")))
        set(x11->display(), 1, nullptr);
    dlclose(xlib);
}

// The toolkit keeps a pointer to argc for the life of its application
// object; only the program's name is handed on, as no argument is read.
int toolkitArgc = 1;

class QtApplicationPeer : public QObject, public ApplicationPeer {
  public:
    explicit QtApplicationPeer(TApplication& application)
    {
        static char* toolkitArgv[] = {
            application.ArgumentCount() > 0 ? application.Arguments()[0] : nullptr, nullptr};
        PrepareToolkit();
        app_ = std::make_unique<QApplication>(toolkitArgc, toolkitArgv);
        InstallGermanTranslation(*app_);
        ReportRepeatsAsPresses(*app_);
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

char16_t platform::UpperCase(char16_t character)
{
    return QChar(character).toUpper().unicode();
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
