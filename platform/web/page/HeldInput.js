// Until the module is ready, what the user does (keys anywhere, presses and
// clicks in the window) is held, and then handed to the program in the same
// order, as if done afterwards; nothing reaches the page's own handling
// before, so nothing is handled twice.
var koerperHeld = (function () {
  var holding = true;
  var held = [];

  function hold(event) {
    if (!holding || koerperState() === koerperStates.failed)
      return;
    var form = document.getElementById('Form1');
    var inForm = !!(form && !form.hidden && event.target instanceof Node &&
                    form.contains(event.target));
    if (event.type.indexOf('key') !== 0 && event.type !== 'beforeinput' && !inForm)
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
