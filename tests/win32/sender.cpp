// Test sender: resizes another program's window, as the user does by
// dragging its frame, which the tests cannot do with X events inside Wine's
// desktop.
//
//   size HWND WIDTH HEIGHT        the window's new outer size
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 5 || std::string(argv[1]) != "size")
        return 2;
    const auto window = reinterpret_cast<HWND>(std::strtoull(argv[2], nullptr, 10));
    return SetWindowPos(window, nullptr, 0, 0, std::atoi(argv[3]), std::atoi(argv[4]),
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 0
               : 1;
}
