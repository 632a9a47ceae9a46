#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class Exception;

// The message as the box shows it: a full stop is appended when the last
// character's code lies above that of the full stop.
QString WithFullStop(const QString& message);

// The text of the box for an error that ends the start-up.
QString StartupFailureText(const Exception& error, const QString& moduleName,
                           std::uintptr_t offset);
inline constexpr const char* kStartupFailureCaption = "Anwendungsfehler";

// Shows an error that escaped an event handler: a stop-icon box with one
// OK button, captioned with the title, modal to the whole program.
void ShowException(const Exception& error);

// Tests answer the box through this seam instead of a modal dialog. An empty
// function restores the real box.
using ErrorPresenter = std::function<void(const QString& caption, const QString& text)>;
void SetErrorPresenter(ErrorPresenter presenter);
void PresentError(const QString& caption, const QString& text);

// The boundary between the toolkit's event dispatch and our handlers: no
// exception unwinds through the toolkit's frames.
void RunGuarded(const std::function<void()>& handler) noexcept;
