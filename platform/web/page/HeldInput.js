// Until the module is ready, what the program decides (Tab, Enter, Escape,
// accelerators, keys on a button, presses of buttons) is held, and then
// handed to the program in the same order, as if done afterwards; nothing of
// it reaches the page's own handling before, so nothing is handled twice.
// What the program leaves to the browser in a field (typing, selecting,
// pasting, dropping, an on-screen keyboard's text, a press into the field)
// the browser does itself, so long as nothing is held before it; after
// something held, all waits its turn. Keys that neither edit nor reach the
// program's rules (F5, Ctrl+R, Ctrl+L) are never held.
var koerperHeld = (function () {
  var holding = true;
  var held = [];

  function firstLookField(node) {
    return node instanceof Element && node.tagName === 'INPUT' && !!node.closest('#Form1');
  }

  // The program's key rules in a field: it takes Tab, Enter and Escape, and
  // Alt with a character (an accelerator) or F4; AltGr, which sets Ctrl too,
  // types.
  function programTakesInField(event) {
    // WebKitGTK names Shift+Tab by its code only.
    if (event.key === 'Tab' || event.code === 'Tab' || event.key === 'Enter' ||
        event.key === 'Escape')
      return true;
    return event.altKey && !event.ctrlKey && !event.metaKey &&
      ((event.key.length === 1 && event.key !== ' ') || event.key === 'F4');
  }

  // Keys for the browser alone: function keys but Alt+F4, and Ctrl or Meta
  // with anything but the keys that edit a field or the program takes.
  function browsersOwn(event) {
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(event.key))
      return !(event.key === 'F4' && event.altKey);
    if ((event.ctrlKey || event.metaKey) && !event.altKey)
      return !/^([acvxyz]|Tab|Enter|Escape|Backspace|Delete|Insert|Home|End|Arrow.*)$/i
        .test(event.key);
    return false;
  }

  function passes(event) {
    // Firefox sends a keypress for some of them too, whose default is the
    // shortcut.
    if ((event.type === 'keydown' || event.type === 'keypress') && browsersOwn(event))
      return true;
    if (held.length)
      return false;
    if (event.type === 'keydown' || event.type === 'keypress')
      return firstLookField(document.activeElement) && !programTakesInField(event);
    return firstLookField(event.target);
  }

  function hold(event) {
    if (!holding || koerperState() === koerperStates.failed)
      return;
    var form = document.getElementById('Form1');
    var inForm = !!(form && !form.hidden && event.target instanceof Node &&
                    form.contains(event.target));
    if (event.type.indexOf('key') !== 0 && event.type !== 'beforeinput' && !inForm)
      return;
    if (passes(event))
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type === 'keydown' && !event.isComposing) {
      held.push({ type: 'keydown', key: event.key, code: event.code, shiftKey: event.shiftKey,
                  ctrlKey: event.ctrlKey, altKey: event.altKey, metaKey: event.metaKey,
                  repeat: event.repeat });
    } else if (event.type === 'mousedown' || event.type === 'click') {
      // The control, found again by its name: the program renews what is
      // inside it when it takes the window over.
      var control = event.target.closest('#Form1 > *');
      held.push({ type: event.type, target: control ? control.id : null, button: event.button,
                  clientX: event.clientX, clientY: event.clientY, detail: event.detail });
    }
  }
  ['keydown', 'keypress', 'beforeinput', 'mousedown', 'mouseup', 'click', 'dblclick',
   'contextmenu', 'paste', 'drop'].forEach(function (type) {
    window.addEventListener(type, hold, true);
  });

  // What the browser does with a key that the program's rules leave alone:
  // editing in a field, a button's press.
  function edit(field, key) {
    var start = field.selectionStart;
    var end = field.selectionEnd;
    var text = field.value;
    if (key.key.length === 1 && !key.ctrlKey && !key.altKey && !key.metaKey) {
      field.setRangeText(key.key, start, end, 'end');
    } else if (key.key === 'Backspace' && !key.altKey) {
      field.setRangeText('', start === end ? Math.max(start - 1, 0) : start, end, 'end');
    } else if (key.key === 'Delete') {
      field.setRangeText('', start, start === end ? Math.min(end + 1, text.length) : end, 'end');
    } else if (key.key === 'Home' || key.key === 'End' || key.key === 'ArrowLeft' ||
               key.key === 'ArrowRight') {
      var to = key.key === 'Home' ? 0 : key.key === 'End' ? text.length
        : key.key === 'ArrowLeft' ? (start === end ? Math.max(start - 1, 0) : start)
        : (start === end ? Math.min(end + 1, text.length) : end);
      field.setSelectionRange(to, to);
    } else if (key.ctrlKey && (key.key === 'a' || key.key === 'A')) {
      field.select();
    }
  }

  function replayKey(key) {
    var target = document.activeElement || document.body;
    var event = new KeyboardEvent('keydown', {
      key: key.key, code: key.code, shiftKey: key.shiftKey, ctrlKey: key.ctrlKey,
      altKey: key.altKey, metaKey: key.metaKey, repeat: key.repeat, bubbles: true,
      cancelable: true, composed: true });
    if (!target.dispatchEvent(event))
      return;
    if (target.tagName === 'INPUT')
      edit(target, key);
    else if (target.tagName === 'BUTTON' && (key.key === 'Enter' || key.key === ' '))
      target.click();
  }

  function replayPointer(press) {
    var target = press.target ? document.getElementById(press.target)
      : document.getElementById('Form1');
    if (!target)
      return;
    var event = new MouseEvent(press.type, {
      button: press.button, clientX: press.clientX, clientY: press.clientY,
      detail: press.detail, bubbles: true, cancelable: true, composed: true });
    if (!target.dispatchEvent(event) || press.type !== 'mousedown')
      return;
    var focusable = target.closest('button, input');
    if (focusable && document.activeElement !== focusable) {
      focusable.focus();
      if (focusable.tagName === 'INPUT')
        focusable.setSelectionRange(focusable.value.length, focusable.value.length);
    }
  }

  return {
    release: function () {
      holding = false;
      var queue = held;
      held = [];
      queue.forEach(function (item) {
        if (item.type === 'keydown')
          replayKey(item);
        else
          replayPointer(item);
      });
    },
  };
})();
