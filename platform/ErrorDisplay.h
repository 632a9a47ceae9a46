#pragma once

#include "Peers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class Exception;

// The message as the box shows it: a full stop is appended when the last
// character's code lies above that of the full stop.
std::u16string WithFullStop(std::u16string_view message);

// The text of the box for an error that ends the start-up, its lines ended
// by `lineBreak`.
std::u16string StartupFailureText(const Exception& error, std::u16string_view moduleName,
                                  std::uintptr_t offset,
                                  std::u16string_view lineBreak = platform::LineBreak());
inline constexpr std::u16string_view kStartupFailureCaption = u"Anwendungsfehler";

// What a backend's error box measures for the rule below.
class BoxMeasure {
  public:
    // Whether `text` fits the box whole, laid out as the box lays it out.
    virtual bool Fits(std::u16string_view text) const = 0;
    // About how many characters the box holds.
    virtual std::size_t Capacity() const = 0;

  protected:
    ~BoxMeasure() = default;
};

// What the error box shows of `message`: all of it where it fits; else as
// much of its start as of its end around an ellipsis, the most that fits.
std::u16string ShownMessage(std::u16string_view message, const BoxMeasure& box);

// Shows an error that escaped an event handler: a stop-icon box with one
// OK button, captioned with the title, modal to the whole program.
void ShowException(const Exception& error);

// Tests answer the box through this seam instead of a modal dialog. An empty
// function restores the real box.
using ErrorPresenter =
    std::function<void(const std::u16string& caption, const std::u16string& text)>;
void SetErrorPresenter(ErrorPresenter presenter);
void PresentError(std::u16string_view caption, std::u16string_view text,
                  platform::BoxKind kind = platform::BoxKind::ApplicationError);

// The boundary between the toolkit's event dispatch and our handlers: no
// exception unwinds through the toolkit's frames.
void RunGuarded(const std::function<void()>& handler) noexcept;
