// The page's script decides keys and the fit before the module runs: under
// node, its parts (the key rules the build wrote out, Keys.js, Fit.js) give
// the same answers as the program's rules for every key, modifier and focus
// and every room, and the keys the program takes are never left to the
// browser.
//
//   node page_rules_test.js KeyRules.js Keys.js Fit.js
#include "Keys.h"
#include "Layout.h"

#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// clang-format off
// The script's parts, evaluated as the page's one script, with no more of a
// window than they touch while loading.
EM_JS(void, LoadPage, (), {
    const vm = require("vm");
    const fs = require("fs");
    const page = {
        window: {
            matchMedia: function () { return { matches: false, addEventListener: function () {} }; },
            addEventListener: function () {},
        },
    };
    vm.createContext(page);
    for (const part of process.argv.slice(2))
        vm.runInContext(fs.readFileSync(part, "utf8"), page, { filename: part });
    Module.page = page;
});

EM_JS(int, PageHasRules, (), {
    return typeof Module.page.koerperKeys === "object" &&
        typeof Module.page.koerperFitScale === "function";
});

// A key event as the browser gives it, and what the script makes of it.
EM_JS(int, PageKey, (const char* what, const char* key, const char* code, int shift, int ctrl,
                     int alt, int meta, int focus), {
    const event = { key: UTF8ToString(key), code: UTF8ToString(code), shiftKey: !!shift,
                    ctrlKey: !!ctrl, altKey: !!alt, metaKey: !!meta };
    const keys = Module.page.koerperKeys;
    switch (UTF8ToString(what)) {
    case "key": return keys.keyOf(event);
    case "character": return keys.characterOf(event);
    case "action": return keys.action(event, focus);
    case "takesInField": return keys.takesInField(event) ? 1 : 0;
    case "browsersOwn": return keys.browsersOwn(event, focus) ? 1 : 0;
    }
    throw new Error("no such question");
});

EM_JS(double, PageFitScale, (int width, int height, double largest, double smallest,
                             int roomWidth, int roomHeight), {
    // As the program writes it into the first look (Dom.js).
    const written = [width, height, largest, smallest].join(" ");
    return Module.page.koerperFitScale(written, roomWidth, roomHeight);
});
// clang-format on

namespace {

class PageRules : public testing::Test {
  protected:
    static void SetUpTestSuite() { LoadPage(); }
};

struct DomKey {
    const char* key;
    const char* code;
};

// Every key the rules tell apart, as browsers name them, and keys they
// leave alone: characters (one of two code units too), function keys,
// editing keys, a dead key, a modifier alone.
const std::vector<DomKey> kKeys = {
    {"Tab", "Tab"},
    {"Unidentified", "Tab"},
    {"F4", "F4"},
    {"ArrowLeft", "ArrowLeft"},
    {"ArrowUp", "ArrowUp"},
    {"ArrowRight", "ArrowRight"},
    {"ArrowDown", "ArrowDown"},
    {"Enter", "Enter"},
    {"Enter", "NumpadEnter"},
    {"Escape", "Escape"},
    {" ", "Space"},
    {"a", "KeyA"},
    {"W", "KeyW"},
    {"r", "KeyR"},
    {"v", "KeyV"},
    {"\xc3\xbc", "BracketLeft"},
    {"\xe2\x82\xac", "KeyE"},
    {"\xf0\x9f\x98\x80", ""},
    {"1", "Digit1"},
    {"F1", "F1"},
    {"F5", "F5"},
    {"F12", "F12"},
    {"F24", "F24"},
    {"Home", "Home"},
    {"Backspace", "Backspace"},
    {"Delete", "Delete"},
    {"Insert", "Insert"},
    {"Dead", "Equal"},
    {"Unidentified", "KeyA"},
    {"Shift", "ShiftLeft"},
};

const FocusKind kFocus[] = {FocusKind::None, FocusKind::Field, FocusKind::Button, FocusKind::Panel};

std::string Named(const DomKey& key, int modifiers, FocusKind focus)
{
    std::string name = std::string(key.key) + "/" + key.code;
    const char* const names[] = {"+Meta", "+Alt", "+Ctrl", "+Shift"};
    for (int bit = 3; bit >= 0; --bit)
        if (modifiers & (1 << bit))
            name += names[bit];
    return name + " focus " + std::to_string(static_cast<int>(focus));
}

TEST_F(PageRules, KeysAreDecidedAsTheProgramDecidesThem)
{
    ASSERT_TRUE(PageHasRules());
    for (const DomKey& key : kKeys)
        for (int modifiers = 0; modifiers < 16; ++modifiers)
            for (const FocusKind focus : kFocus) {
                const bool shift = modifiers & 8, ctrl = modifiers & 4, alt = modifiers & 2,
                           meta = modifiers & 1;
                const int f = static_cast<int>(focus);
                auto ask = [&](const char* what) {
                    return PageKey(what, key.key, key.code, shift, ctrl, alt, meta, f);
                };
                // The stroke the module's backend hands the program (Meta is
                // none of its modifiers).
                KeyStroke stroke;
                stroke.key = static_cast<Key>(ask("key"));
                stroke.character = static_cast<char16_t>(ask("character"));
                stroke.shift = shift;
                stroke.ctrl = ctrl;
                stroke.alt = alt;
                const KeyAction action = DecideKey(stroke, focus);
                const std::string name = Named(key, modifiers, focus);
                EXPECT_EQ(ask("action"), static_cast<int>(action)) << name;
                EXPECT_EQ(ask("takesInField") != 0,
                          DecideKey(stroke, FocusKind::Field) != KeyAction::Pass)
                    << name;
                if (action != KeyAction::Pass)
                    EXPECT_EQ(ask("browsersOwn"), 0) << name;
            }
}

// The strokes as the page translates them: every rule the program knows is
// reached from some browser key.
TEST_F(PageRules, EveryStrokeIsReachedFromTheBrowsersKeys)
{
    ASSERT_TRUE(PageHasRules());
    std::vector<bool> reached(static_cast<int>(Key::Space) + 2, false);
    for (const DomKey& key : kKeys) {
        const int stroke = PageKey("key", key.key, key.code, 0, 0, 0, 0, 0);
        const bool character = PageKey("character", key.key, key.code, 0, 0, 0, 0, 0) != 0;
        reached[stroke == 0 && character ? reached.size() - 1 : stroke] = true;
    }
    // A browser's Shift+Tab is Tab with Shift, never the program's Backtab.
    reached[static_cast<int>(Key::Backtab)] = true;
    for (std::size_t stroke = 0; stroke < reached.size(); ++stroke)
        EXPECT_TRUE(reached[stroke]) << "stroke " << stroke;
}

// Where the page's script once decided otherwise than the program.
TEST_F(PageRules, TheProgramsWordOnKeysOnceDecidedApart)
{
    ASSERT_TRUE(PageHasRules());
    const int field = static_cast<int>(FocusKind::Field);
    const int button = static_cast<int>(FocusKind::Button);
    // Ctrl+Alt+F4 closes the window from a field too.
    EXPECT_EQ(PageKey("takesInField", "F4", "F4", 0, 1, 1, 0, field), 1);
    EXPECT_EQ(PageKey("action", "F4", "F4", 0, 1, 1, 0, field), static_cast<int>(KeyAction::Close));
    // Meta is no modifier of the program's: Alt+Meta with a letter is an
    // accelerator, Meta with a letter on a button is offered to the buttons.
    EXPECT_EQ(PageKey("takesInField", "w", "KeyW", 0, 0, 1, 1, field), 1);
    EXPECT_EQ(PageKey("browsersOwn", "w", "KeyW", 0, 0, 0, 1, button), 0);
    // The browser's own: reloading, and a shortcut from a field.
    EXPECT_EQ(PageKey("browsersOwn", "F5", "F5", 0, 0, 0, 0, field), 1);
    EXPECT_EQ(PageKey("browsersOwn", "r", "KeyR", 0, 1, 0, 0, button), 1);
    EXPECT_EQ(PageKey("browsersOwn", "l", "KeyL", 0, 0, 0, 1, field), 1);
}

TEST_F(PageRules, TheFitIsTheProgramsForEveryRoom)
{
    ASSERT_TRUE(PageHasRules());
    struct Case {
        Extent occupied;
        double largest, smallest;
    };
    // The window's extent, none at all, one side empty, and other bounds.
    const Case cases[] = {{{833, 545}, 1, 0.375}, {{0, 0}, 1, 0.375},   {{0, 545}, 1, 0.375},
                          {{833, 0}, 1, 0.375},   {{833, 545}, 2, 0.5}, {{833, 545}, 0.5, 0.75}};
    // Each side's every length up to half again the extent, with the other
    // side short, cut by it, at it and long: each side of each bound.
    constexpr int kRoom = 1300;
    const int across[] = {0, 1, 204, 312, 545, 833, kRoom};
    for (const Case& c : cases)
        for (int length = 0; length <= kRoom; ++length)
            for (const int other : across)
                for (const Extent room : {Extent{length, other}, Extent{other, length}}) {
                    const double wanted = FitScale(room, c.occupied, c.largest, c.smallest);
                    const double got = PageFitScale(c.occupied.Width, c.occupied.Height, c.largest,
                                                    c.smallest, room.Width, room.Height);
                    if (got != wanted) {
                        ADD_FAILURE()
                            << c.occupied.Width << "x" << c.occupied.Height << " in " << room.Width
                            << "x" << room.Height << ": " << got << ", not " << wanted;
                        return;
                    }
                }
}

} // namespace
