// The error box: a modal dialog with the stop icon, the caption, the message
// (its ends, where the whole does not fit) and one OK.
//
// A screen reader hears a box whole (caption, message, OK) when it follows
// the focus from the window into it: it names the dialog it enters. So the
// box opens as a plain dialog with the focus on OK, and the rest of the page
// is made inert, the box modal, only after a reader has taken that in. A
// dialog made modal at once takes the window out of the reader's view at the
// moment the focus leaves it; the reader then has no place to come from, and
// Orca says only "OK". Until then the mouse reaches nothing but the box and
// the program takes no key.
// It is no `alertdialog`: Chromium gives that as an alert, which Orca reads
// out again on each change of the page's tree that follows.
var koerperBox = (function () {
  var box = null;
  var message = '';
  var returnFocus = null;
  var endsProgram = false;
  var closing = false;
  var opening = 0;
  // How long a reader is given to follow the focus into the box (Orca takes
  // tens of milliseconds, a busy machine some hundreds).
  var readerTime = 1500;

  // Once the browser has drawn what is changed now (two frames), or after a
  // second where it draws nothing (a hidden page).
  function afterShown(then) {
    var done = false;
    function run() {
      if (!done) {
        done = true;
        then();
      }
    }
    requestAnimationFrame(function () { requestAnimationFrame(run); });
    setTimeout(run, 1000);
  }

  // Everything of the page but the box.
  function setModal(inert) {
    for (var node = document.body.firstElementChild; node; node = node.nextElementSibling)
      if (node !== box)
        node.inert = inert;
    if (inert)
      box.setAttribute('aria-modal', 'true');
    else
      box.removeAttribute('aria-modal');
  }

  // The stop icon: a red disc with a white cross.
  var stopIcon =
    '<svg width="32" height="32" viewBox="0 0 32 32" aria-hidden="true">' +
    '<circle cx="16" cy="16" r="15" fill="#c00" stroke="#700"/>' +
    '<path d="M10 10L22 22M22 10L10 22" stroke="#fff" stroke-width="3.5"/></svg>';

  function makeBox() {
    box = document.createElement('dialog');
    box.id = 'box';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-labelledby', 'box-caption');
    box.setAttribute('aria-describedby', 'box-text');
    box.innerHTML =
      '<div id="box-caption"></div><div id="box-body">' + stopIcon +
      '<div id="box-text"></div></div><div id="box-buttons">' +
      '<button type="button" id="box-ok">OK</button></div>';
    document.body.appendChild(box);
    var ok = box.querySelector('#box-ok');
    ok.addEventListener('click', closeBox);
    box.addEventListener('keydown', function (event) {
      // The box has one button: Tab stays on it.
      if (event.key === 'Tab')
        event.preventDefault();
      if ((event.key === 'Enter' || event.key === 'Escape') && !event.repeat) {
        event.preventDefault();
        closeBox();
      }
    });
    // A press beside the box keeps the focus on OK, as under a modal box.
    window.addEventListener('mousedown', function (event) {
      if (box.open && !box.contains(event.target))
        event.preventDefault();
    }, true);
    box.addEventListener('copy', function (event) {
      // The whole message, also where the box shows only its ends.
      event.clipboardData.setData('text/plain', message);
      event.preventDefault();
    });
    box.addEventListener('close', function () {
      if (endsProgram) {
        Koerper.end();
        return;
      }
      if (returnFocus && returnFocus.isConnected)
        returnFocus.focus();
      returnFocus = null;
    });
  }

  // Whether `text` fits into the box's room for the message.
  function fits(holder, text, maxHeight) {
    if (holder.textContent !== text)
      holder.textContent = text;
    return holder.getBoundingClientRect().height <= maxHeight;
  }

  // The first and the last `count` characters, no surrogate pair cut apart.
  function head(text, count) {
    var code = text.charCodeAt(count - 1);
    if (count > 0 && count < text.length && code >= 0xD800 && code < 0xDC00)
      --count;
    return text.slice(0, count);
  }
  function tail(text, count) {
    var from = text.length - count;
    var code = text.charCodeAt(from);
    if (from > 0 && from < text.length && code >= 0xDC00 && code < 0xE000)
      ++from;
    return text.slice(from);
  }

  // The whole message where it fits two thirds of the window's width and,
  // with the box's caption and button, its height; else as much of its
  // start as of its end around an ellipsis. A huge message is never laid
  // out whole: ever longer starts of it are, until one no longer fits.
  function layOut(holder) {
    var maxWidth = Math.max(Math.floor(window.innerWidth * 2 / 3) - 80, 40);
    holder.style.maxWidth = maxWidth + 'px';
    var chrome = box.getBoundingClientRect().height - holder.getBoundingClientRect().height;
    var maxHeight = Math.max(window.innerHeight - chrome - 16, 20);
    var line = 16;
    var count = (Math.floor(maxHeight / line) + 1) * (Math.floor(maxWidth / 5) + 1);
    for (;; count *= 2) {
      var whole = count >= message.length;
      if (!fits(holder, whole ? message : message.slice(0, count), maxHeight))
        break;
      if (whole)
        return;
    }
    var low = 0;
    var high = count;
    while (low < high) {
      var middle = Math.ceil((low + high) / 2);
      if (fits(holder, head(message, middle) + ' … ' + tail(message, middle), maxHeight))
        low = middle;
      else
        high = middle - 1;
    }
    var shown = low > 0 ? head(message, low) + ' … ' + tail(message, low) : '…';
    if (holder.textContent !== shown)
      holder.textContent = shown;
  }

  // The page back first, then the box closed and the focus back where it
  // was: a reader then follows the focus into a window that is there again.
  function closeBox() {
    if (!box.open || closing)
      return;
    closing = true;
    setModal(false);
    afterShown(function () {
      closing = false;
      document.documentElement.classList.remove('koerper-box');
      box.close();
    });
  }

  function showBox(caption, text, startupFailure) {
    if (!box)
      makeBox();
    message = text;
    endsProgram = startupFailure;
    returnFocus = document.activeElement;
    // The last command's announcement is done with: left in the live region,
    // it would be read out again when the page comes back from under the box.
    var announcement = document.getElementById('announcement');
    if (announcement)
      announcement.replaceChildren();
    // Caption and message are in place when the box appears, and stay.
    box.querySelector('#box-caption').textContent = caption;
    var holder = box.querySelector('#box-text');
    holder.textContent = text;
    document.documentElement.classList.add('koerper-box');
    box.show();
    layOut(holder);
    box.querySelector('#box-ok').focus();
    var now = ++opening;
    setTimeout(function () {
      if (now === opening && box.open && !closing)
        setModal(true);
    }, readerTime);
  }

  return {
    show: showBox,
    open: function () { return !!(box && box.open); },
  };
})();
