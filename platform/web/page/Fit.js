// On a touch screen the whole window is shown, as large as the screen's room
// allows and never larger than laid out, its proportions kept; turning the
// device fits it again. A pinch zoom changes the visual viewport only, so it
// still enlarges. With a mouse the window keeps its size and the page
// scrolls, as the window does on the desktop.
//
// The program's rule (FitScale, platform/Layout.cpp) before the program runs,
// from what it wrote into the first look (data-fit): the extent its
// controls occupy, the largest and the smallest scale; 1 without it.
function koerperFitScale(written, width, height) {
  var fit = (written || '').split(' ').map(Number);
  if (fit.length !== 4 || fit.some(isNaN))
    return 1;
  var scale = fit[2];
  if (fit[0] > 0)
    scale = Math.min(scale, width / fit[0]);
  if (fit[1] > 0)
    scale = Math.min(scale, height / fit[1]);
  return Math.max(scale, Math.min(fit[3], fit[2]));
}

var koerperFit = (function () {
  var touch = window.matchMedia('(pointer: coarse)');
  // The program's rule once it runs (koerper_fit).
  var rule = null;

  function apply() {
    var form = document.getElementById('Form1');
    if (!form)
      return;
    if (!touch.matches) {
      place(form, 1);
      return;
    }
    // The layout viewport: an on-screen keyboard and a pinch zoom leave it.
    // It is measured and the window placed without scroll bars: a turned
    // screen's first layout still has the old scale's overflow, and Firefox
    // keeps a scroll bar that gave even once the window fits exactly.
    var room = document.documentElement;
    var overflow = room.style.overflow;
    room.style.overflow = 'hidden';
    var width = room.clientWidth, height = room.clientHeight;
    place(form, rule ? rule(width, height)
      : koerperFitScale(form.getAttribute('data-fit'), width, height));
    room.style.overflow = overflow;
  }

  // The page flows around the scaled window, so it scrolls only where the
  // window is larger than the room even at the smallest scale.
  function place(form, scale) {
    var scaled = scale !== 1;
    form.style.transform = scaled ? 'scale(' + scale + ')' : '';
    form.style.marginRight = scaled ? form.offsetWidth * (scale - 1) + 'px' : '';
    form.style.marginBottom = scaled ? form.offsetHeight * (scale - 1) + 'px' : '';
  }

  // The field being typed into stays in sight when an on-screen keyboard
  // covers part of the screen: the visible part lower at the same zoom (a
  // pinch changes the zoom, and the user chooses the part then).
  var seen = window.visualViewport &&
    { scale: window.visualViewport.scale, height: window.visualViewport.height };
  function reveal() {
    var field = document.activeElement;
    var view = window.visualViewport;
    var covered = view.scale === seen.scale && view.height < seen.height;
    seen = { scale: view.scale, height: view.height };
    if (!covered || !field || field.tagName !== 'INPUT' || !field.closest('#Form1'))
      return;
    var r = field.getBoundingClientRect();
    if (r.top < view.offsetTop || r.bottom > view.offsetTop + view.height ||
        r.left < view.offsetLeft || r.right > view.offsetLeft + view.width)
      field.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  window.addEventListener('resize', apply);
  if (touch.addEventListener)
    touch.addEventListener('change', apply);
  if (window.visualViewport)
    window.visualViewport.addEventListener('resize', reveal);
  return {
    apply: apply,
    // The program's own rule, from when it has taken the window over.
    useRule: function (programRule) {
      rule = programRule;
      apply();
    },
  };
})();
