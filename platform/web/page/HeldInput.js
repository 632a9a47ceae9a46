// Until the module is ready, what the program decides (Tab, Enter, Escape,
// accelerators, keys on a button, presses of buttons) is held, and then
// handed to the program in the same order, as if done afterwards; nothing of
// it reaches the page's own handling before, so nothing is handled twice.
// What the program leaves to the browser in a field (typing, selecting,
// pasting, dropping, an on-screen keyboard's text, a press into the field)
// the browser does itself, so long as nothing is held before it. After
// something held, all waits its turn: a key's text is what the browser
// would have typed (its beforeinput, cancelled), pasted, dropped and
// composed text is kept (a composition cannot be cancelled: its field is
// put back), and the browser's own editing commands do the work once the
// program has seen each key. Keys that neither edit nor reach the program's
// rules (F5, Ctrl+R, Ctrl+L) are never held; a start that fails drops what
// is held and holds nothing more.
var koerperHeld = (function () {
  var holding = true;
  var held = [];
  // The key let through to learn what the browser makes of it.
  var asking = null;
  // A field a composition landed in, as it was before.
  var composed = null;

  function firstLookField(node) {
    return node instanceof Element && node.tagName === 'INPUT' && !!node.closest('#Form1');
  }

  // The program's key rules (Keys.js).
  function programTakesInField(event) {
    return koerperKeys.takesInField(event);
  }

  function browsersOwn(event) {
    return koerperKeys.browsersOwn(event, koerperKeys.focusOf(document.activeElement));
  }

  // One character, alone, with Shift or with AltGr (Ctrl and Alt).
  function character(key) {
    return Array.from(key.key).length === 1 && !key.metaKey && key.ctrlKey === key.altKey;
  }

  function pastes(key) {
    return ((key.ctrlKey || key.metaKey) && !key.altKey && /^v$/i.test(key.key)) ||
      (key.shiftKey && !key.ctrlKey && key.key === 'Insert');
  }

  // An input method's keys, whose text comes in its composition: keyCode
  // 229, as Android's keyboards send them (their key "Unidentified" is no
  // sign: WebKitGTK names Shift+Tab so).
  function composing(event) {
    return event.isComposing || event.keyCode === 229;
  }

  function passes(event) {
    // Firefox sends a keypress for some of them too, whose default is the
    // shortcut.
    if ((event.type === 'keydown' || event.type === 'keypress') && browsersOwn(event))
      return true;
    if (event.type === 'keypress' && asking)
      return true;
    if (held.length)
      return false;
    if (event.type === 'keydown' || event.type === 'keypress')
      return firstLookField(document.activeElement) && !programTakesInField(event);
    return firstLookField(event.target);
  }

  function text(data) {
    return data ? data.getData('text/plain') : '';
  }

  function holdKey(event) {
    var key = { type: 'keydown', key: event.key, code: event.code, shiftKey: event.shiftKey,
                ctrlKey: event.ctrlKey, altKey: event.altKey, metaKey: event.metaKey,
                repeat: event.repeat };
    held.push(key);
    var field = firstLookField(document.activeElement);
    if ((field && character(key) && !programTakesInField(key)) || pastes(key)) {
      // The browser says what it types or pastes, in its beforeinput or
      // paste, which are then cancelled; none means nothing.
      key.text = '';
      asking = key;
      event.stopImmediatePropagation();
      return;
    }
    // Where the focus is at its turn is not known yet: a character types
    // itself there. Ctrl+Alt with one, which only a field can say it types
    // (AltGr on Windows does, Linux's engines do not), types nothing.
    if (character(key) && !key.altKey)
      key.text = key.key;
    event.preventDefault();
    event.stopImmediatePropagation();
  }

  function hold(event) {
    // A failed start has dropped what was held and holds nothing more.
    if (!holding)
      return;
    var form = document.getElementById('Form1');
    var inForm = !!(form && !form.hidden && event.target instanceof Node &&
                    form.contains(event.target));
    if (event.type.indexOf('key') !== 0 && event.type !== 'beforeinput' && !inForm)
      return;
    if (event.type === 'keydown') {
      asking = null;
      if (composing(event))
        return;
    }
    if (event.type.indexOf('composition') === 0) {
      // Text that cannot be cancelled lands in the field: it is put back as
      // it was, and the text waits its turn.
      if (!held.length || !firstLookField(event.target))
        return;
      if (event.type === 'compositionstart') {
        composed = { field: event.target, value: event.target.value,
                     start: event.target.selectionStart, end: event.target.selectionEnd };
      } else if (composed) {
        held.push({ type: 'text', text: event.data || '' });
        composed.field.value = composed.value;
        composed.field.setSelectionRange(composed.start, composed.end);
        composed = null;
      }
      return;
    }
    if (passes(event))
      return;
    if (event.type === 'keydown') {
      holdKey(event);
      return;
    }
    if (event.type === 'beforeinput' && (!event.cancelable || composed))
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.type === 'beforeinput' || event.type === 'paste') {
      var typed = event.type === 'paste' ? text(event.clipboardData)
        : event.data !== null ? event.data : text(event.dataTransfer);
      if (asking)
        asking.text += typed;
      else if (event.type === 'paste' || /^insert/.test(event.inputType))
        held.push({ type: 'text', text: typed });
      else
        held.push({ type: 'command', inputType: event.inputType });
    } else if (event.type === 'drop') {
      var field = event.target.closest('input');
      held.push({ type: 'drop', target: field && field.id, text: text(event.dataTransfer),
                  clientX: event.clientX, clientY: event.clientY });
    } else if (event.type === 'mousedown' || event.type === 'click') {
      // The control, found again by its name: the program renews what is
      // inside it when it takes the window over.
      var control = event.target.closest('#Form1 > *');
      held.push({ type: event.type, target: control ? control.id : null, button: event.button,
                  clientX: event.clientX, clientY: event.clientY, detail: event.detail });
    }
  }
  ['keydown', 'keypress', 'beforeinput', 'mousedown', 'mouseup', 'click', 'dblclick',
   'contextmenu', 'paste', 'drop', 'compositionstart', 'compositionend'].forEach(function (type) {
    window.addEventListener(type, hold, true);
  });

  function drop() {
    holding = false;
    held = [];
    asking = composed = null;
  }

  function insert(typed) {
    if (typed)
      document.execCommand('insertText', false, typed);
  }

  // The browser's own caret and selection moves: Selection.modify moves a
  // focused field's selection in Blink and WebKit. Gecko's moves only the
  // document's, so there the same move is made on a copy of the field's
  // text outside it, in the same engine, and its result set on the field.
  function move(field, alter, direction, granularity) {
    var start = field.selectionStart;
    var end = field.selectionEnd;
    var backward = field.selectionDirection === 'backward';
    var selection = window.getSelection();
    if (!selection || !selection.modify)
      return;
    selection.modify(alter, direction, granularity);
    if (field.selectionStart !== start || field.selectionEnd !== end ||
        (field.selectionDirection === 'backward') !== backward)
      return;
    var ahead = direction === 'forward' || direction === 'right';
    if (alter === 'move' && granularity === 'character' && start !== end) {
      // A field's selection collapses to its side instead.
      var to = ahead ? end : start;
      field.setSelectionRange(to, to);
      return;
    }
    var value = field.value;
    if (!value)
      return;
    var copy = document.createElement('span');
    copy.style.cssText = 'position:fixed;left:0;top:0;white-space:pre;opacity:0;' +
      'pointer-events:none';
    copy.textContent = value;
    document.body.appendChild(copy);
    var node = copy.firstChild;
    var anchor = backward ? end : start;
    selection.setBaseAndExtent(node, anchor, node, backward ? start : end);
    selection.modify(alter, direction, granularity);
    var focus = selection.focusNode === node ? selection.focusOffset : ahead ? value.length : 0;
    if (alter === 'move')
      anchor = focus;
    selection.removeAllRanges();
    copy.remove();
    if (document.activeElement !== field)
      field.focus();
    field.setSelectionRange(Math.min(anchor, focus), Math.max(anchor, focus),
                            focus < anchor ? 'backward' : 'forward');
  }

  // Deletes the selection, or as far as the move goes from a caret.
  function remove(field, command, direction, word) {
    if (word && field.selectionStart === field.selectionEnd)
      move(field, 'extend', direction, 'word');
    document.execCommand(command);
  }

  // A cut the browser refuses at this turn (no user's press is that recent
  // any more) still takes the selection out of the field.
  function cut(field) {
    if (!document.execCommand('cut') && field.selectionStart !== field.selectionEnd)
      document.execCommand('delete');
  }

  // The browser's command for a key in a field that types nothing.
  function keyCommand(field, key) {
    var alter = key.shiftKey ? 'extend' : 'move';
    var word = key.ctrlKey && !key.altKey;
    var letter = key.key.length === 1 ? key.key.toLowerCase() : '';
    if (key.key === 'Backspace') {
      remove(field, 'delete', 'backward', word);
    } else if (key.key === 'Delete') {
      if (key.shiftKey && !key.ctrlKey)
        cut(field);
      else
        remove(field, 'forwardDelete', 'forward', word);
    } else if (key.key === 'ArrowLeft' || key.key === 'ArrowRight') {
      move(field, alter, key.key === 'ArrowLeft' ? 'left' : 'right', word ? 'word' : 'character');
    } else if (key.key === 'Home' || key.key === 'End' || key.key === 'ArrowUp' ||
               key.key === 'ArrowDown') {
      var back = key.key === 'Home' || key.key === 'ArrowUp';
      move(field, alter, back ? 'backward' : 'forward', 'lineboundary');
    } else if (word && letter === 'a') {
      document.execCommand('selectAll');
    } else if (word && (letter === 'y' || (letter === 'z' && key.shiftKey))) {
      document.execCommand('redo');
    } else if (word && letter === 'z') {
      document.execCommand('undo');
    } else if (word && letter === 'x') {
      cut(field);
    } else if (word && (letter === 'c' || key.key === 'Insert')) {
      document.execCommand('copy');
    }
  }

  // What a cancelled beforeinput asked for, as the browser's command.
  var commands = {
    deleteContentBackward: 'delete', deleteContentForward: 'forwardDelete',
    historyUndo: 'undo', historyRedo: 'redo' };

  // Keys typed in a row go in as one insertion, as the browser makes one
  // undo step of typing (Gecko would make one of each insertText).
  var typing = '';
  function flush() {
    var typed = typing;
    typing = '';
    insert(typed);
  }

  function replayKey(key) {
    var target = document.activeElement || document.body;
    var types = target.tagName === 'INPUT' && key.text !== undefined;
    if (!types)
      flush();
    var event = new KeyboardEvent('keydown', {
      key: key.key, code: key.code, shiftKey: key.shiftKey, ctrlKey: key.ctrlKey,
      altKey: key.altKey, metaKey: key.metaKey, repeat: key.repeat, bubbles: true,
      cancelable: true, composed: true });
    if (!target.dispatchEvent(event))
      return;
    if (types) {
      typing += key.text;
    } else if (target.tagName === 'INPUT') {
      keyCommand(target, key);
    } else if (target.tagName === 'BUTTON' && (key.key === 'Enter' || key.key === ' ')) {
      target.click();
    }
  }

  // Where a press at that point puts the caret in the field, where the
  // engine tells (not WebKit); else its end.
  function caretAt(field, x, y) {
    var place = document.caretPositionFromPoint && document.caretPositionFromPoint(x, y);
    if (place && place.offsetNode === field)
      return place.offset;
    return field.value.length;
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
      // Where the press was, before the focus may scroll the field.
      var caret = focusable.tagName === 'INPUT' &&
        caretAt(focusable, press.clientX, press.clientY);
      focusable.focus();
      if (focusable.tagName === 'INPUT')
        focusable.setSelectionRange(caret, caret);
    }
  }

  function replayDrop(dropped) {
    var field = dropped.target && document.getElementById(dropped.target);
    if (!field)
      return;
    var caret = caretAt(field, dropped.clientX, dropped.clientY);
    field.focus();
    field.setSelectionRange(caret, caret);
    insert(dropped.text);
  }

  function replay(item) {
    if (item.type !== 'keydown')
      flush();
    var field = firstLookField(document.activeElement) ? document.activeElement : null;
    if (item.type === 'keydown')
      replayKey(item);
    else if (item.type === 'drop')
      replayDrop(item);
    else if (item.type === 'text' && field)
      insert(item.text);
    else if (item.type === 'command' && field && commands[item.inputType])
      document.execCommand(commands[item.inputType]);
    else if (item.type !== 'text' && item.type !== 'command')
      replayPointer(item);
  }

  return {
    release: function () {
      var queue = held;
      drop();
      queue.forEach(replay);
      flush();
    },
    drop: drop,
  };
})();
