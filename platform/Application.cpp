#include "Application.h"

#include "DecimalSeparator.h"
#include "ErrorDisplay.h"
#include "Exceptions.h"
#include "FloatingPoint.h"

#include <memory>
#include <new>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    fpmode::Install();
    (void)OutOfMemoryError();
    ReadLocaleSettings();

    peer_ = platform::NewApplicationPeer(*this);
    // The toolkit's start-up may have loaded libraries that touch the mode.
    fpmode::Install();

    title_ = TitleFromPath(platform::ProgramPath());
    peer_->SetTitle(title_);
    Application = this;
}

TApplication::~TApplication()
{
    delete mainForm_;
    peer_.reset();
    if (Application == this)
        Application = nullptr;
}

std::u16string TApplication::TitleFromPath(std::u16string_view programPath)
{
    const std::size_t slash = programPath.find_last_of(platform::PathSeparators());
    std::u16string_view name =
        slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    // The first full stop, not the last: RECHNER.V2.EXE is Rechner.
    name = name.substr(0, name.find(u'.'));
    if (name.size() <= 1)
        return std::u16string(name);
    std::u16string title(name.substr(0, 1));
    title += platform::LowerCase(name.substr(1));
    return title;
}

char16_t TApplication::SeparatorFrom(std::u16string_view decimalSymbol)
{
    return decimalSymbol.size() == 1 ? decimalSymbol.front() : u'.';
}

void TApplication::ReadLocaleSettings()
{
    DecimalSeparator = SeparatorFrom(platform::DecimalSymbol());
}

void TApplication::Adopt(TForm* form)
{
    // Whatever a system component did to the mode while the window was
    // made, the program's mode is in force again afterwards.
    fpmode::Install();
    if (!mainForm_)
        mainForm_ = form;
}

int TApplication::Run()
{
    return peer_->Run(mainForm_);
}

std::u16string ApplicationTitle()
{
    if (Application)
        return Application->Title();
    return TApplication::TitleFromPath(platform::ProgramPath());
}

namespace {

void ReportStartupFailure(const Exception& error)
{
    const platform::CodeLocation where = platform::LocateCode(error.Address());
    PresentError(kStartupFailureCaption, StartupFailureText(error, where.Module, where.Offset),
                 platform::BoxKind::StartupFailure);
}

} // namespace

int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& createForms)
{
    if (!platform::CanStart())
        return 1;
    // On the heap: a page's event loop goes on after this frame is gone.
    const auto application = std::make_unique<TApplication>(argc, argv);
    try {
        createForms(*application);
    } catch (const Exception& error) {
        ReportStartupFailure(error);
        return 1;
    } catch (const std::bad_alloc&) {
        ReportStartupFailure(OutOfMemoryError());
        return 1;
    }
    return application->Run();
}
