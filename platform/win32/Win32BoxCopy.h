#pragma once

#include <string>
#include <string_view>

// While it lives, Ctrl+C (and Ctrl+Insert) in a message box of this thread
// put the whole message on the clipboard, in the system box's own form,
// even where the box shows only its start and end.
class BoxCopy {
  public:
    BoxCopy(std::u16string_view caption, std::u16string_view message);
    ~BoxCopy();
    BoxCopy(const BoxCopy&) = delete;
    BoxCopy& operator=(const BoxCopy&) = delete;
};
