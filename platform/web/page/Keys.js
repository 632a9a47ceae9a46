// The program's key rules (platform/Keys.cpp) for the page before the module
// runs, as the program wrote them out at build time (koerperKeyRules, from
// KeyRules.cpp): what it does with each key, its modifiers and the kind of
// control that has the focus. The module's backend (Dom.js) translates its
// keys here too, so both see the same stroke.
var koerperKeys = (function () {
  var focusKinds = { none: 0, field: 1, button: 2, panel: 3 };
  var pass = 0;

  // The page's keys as the neutral Key values (platform/Keys.h).
  function keyOf(event) {
    // WebKitGTK names Shift+Tab by its code only.
    switch (event.key === 'Unidentified' && event.code === 'Tab' ? 'Tab' : event.key) {
      case 'Tab': return 1;
      case 'F4': return 3;
      case 'ArrowLeft': return 4;
      case 'ArrowUp': return 5;
      case 'ArrowRight': return 6;
      case 'ArrowDown': return 7;
      case 'Enter': return event.code === 'NumpadEnter' ? 9 : 8;
      case 'Escape': return 10;
      case ' ': return 11;
    }
    return 0;
  }

  // The character a key stands for, or 0.
  function characterOf(event) {
    return keyOf(event) === 0 && event.key.length === 1 ? event.key.charCodeAt(0) : 0;
  }

  // The kind of control an element of the window is, as the form tells
  // them apart.
  function focusOf(element) {
    if (!(element && element.closest && element.closest('#Form1')))
      return focusKinds.none;
    if (element.tagName === 'INPUT')
      return focusKinds.field;
    if (element.tagName === 'BUTTON')
      return focusKinds.button;
    return element.classList.contains('panel') ? focusKinds.panel : focusKinds.none;
  }

  // The program's action (a KeyAction's number) for a key where the focus
  // is: the rules are laid out by stroke (the key, or 12 for any other key
  // with a character), then Shift, Ctrl, Alt and the focus.
  function action(event, focus) {
    var key = keyOf(event);
    var stroke = key === 0 && characterOf(event) ? 12 : key;
    var at = (((stroke * 2 + +event.shiftKey) * 2 + +event.ctrlKey) * 2 + +event.altKey) * 4 +
      focus;
    return +koerperKeyRules.charAt(at);
  }

  return {
    keyOf: keyOf,
    characterOf: characterOf,
    focusOf: focusOf,
    focusKinds: focusKinds,
    action: action,
    // What the program takes from a field rather than leave it to the
    // browser.
    takesInField: function (event) {
      return action(event, focusKinds.field) !== pass;
    },
    // Keys for the browser alone, which the program never takes where the
    // focus is: function keys, and Ctrl or Meta with anything but the keys
    // that edit a field.
    browsersOwn: function (event, focus) {
      if (action(event, focus) !== pass)
        return false;
      if (/^F([1-9]|1[0-9]|2[0-4])$/.test(event.key))
        return true;
      if ((event.ctrlKey || event.metaKey) && !event.altKey)
        return !/^([acvxyz]|Backspace|Delete|Insert|Home|End|Arrow.*)$/i.test(event.key);
      return false;
    },
  };
})();
