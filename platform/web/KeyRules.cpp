// Build tool, run under node: writes the form's key rules (Keys.cpp) as the
// page's script reads them before the module runs (page/Keys.js), so the
// rules exist once. Each action is one digit, laid out by stroke (the key,
// or 12 for any other key with a character), then Shift, Ctrl, Alt and the
// kind of control that has the focus.
//
//   node KoerperKeyRules.js KeyRules.js
#include "Keys.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

// What page/Keys.js counts on.
static_assert(static_cast<int>(Key::Space) == 11 && static_cast<int>(KeyAction::Pass) == 0 &&
              static_cast<int>(KeyAction::AcceleratorOrPass) == 9);
static_assert(static_cast<int>(FocusKind::None) == 0 && static_cast<int>(FocusKind::Field) == 1 &&
              static_cast<int>(FocusKind::Button) == 2 && static_cast<int>(FocusKind::Panel) == 3);

constexpr int kCharacterStroke = static_cast<int>(Key::Space) + 1;

} // namespace

EM_JS(void, WriteRules, (const char* path, const char* rules), {
    require("fs").writeFileSync(UTF8ToString(path),
                                "// Written at build time from platform/Keys.cpp.\n" +
                                    "var koerperKeyRules = \"" + UTF8ToString(rules) + "\";\n");
});

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string rules;
    for (int stroke = 0; stroke <= kCharacterStroke; ++stroke)
        for (int modifiers = 0; modifiers < 8; ++modifiers)
            for (const FocusKind focus :
                 {FocusKind::None, FocusKind::Field, FocusKind::Button, FocusKind::Panel}) {
                KeyStroke key;
                key.key = stroke == kCharacterStroke ? Key::Other : static_cast<Key>(stroke);
                // The rules tell a character only from none.
                key.character = stroke == kCharacterStroke ? u'a' : 0;
                key.shift = (modifiers & 4) != 0;
                key.ctrl = (modifiers & 2) != 0;
                key.alt = (modifiers & 1) != 0;
                rules += static_cast<char>('0' + static_cast<int>(DecideKey(key, focus)));
            }
    WriteRules(argv[1], rules.c_str());
    return 0;
}
