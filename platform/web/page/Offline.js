// The offline copy: once the page has loaded, what it fetched is handed to
// the service worker (sw.js), which keeps it.
if ('serviceWorker' in navigator) {
  window.addEventListener('load', function () {
    keepFetched().catch(function () {}).then(function () {
      // The worker is asked for past the HTTP cache on every visit: a host
      // that lets it be kept would hold an update back.
      return navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' });
    }).catch(function () {});
  });
}

// What the page has fetched, handed to the service worker's install in a
// cache of its own, so the offline copy costs no second download: the
// module's response as it came, the rest from the browser's HTTP cache.
function keepFetched() {
  if (!window.caches || navigator.serviceWorker.controller)
    return Promise.resolve();
  var here = location.href.split('#')[0].split('?')[0];
  var base = here.slice(0, here.lastIndexOf('/') + 1);
  var urls = [here];
  performance.getEntriesByType('resource').forEach(function (entry) {
    var url = entry.name.split('#')[0].split('?')[0];
    if (url.indexOf(base) === 0 && urls.indexOf(url) < 0 && !/\.wasm$/.test(url))
      urls.push(url);
  });
  return caches.open('koerper-fetched').then(function (cache) {
    var module = koerperModule.take();
    var puts = urls.map(function (url) {
      return fetch(url, { cache: 'force-cache', credentials: 'same-origin' }).then(function (response) {
        if (!response.ok)
          return null;
        if (url !== here)
          return cache.put(url, response);
        // The page is kept under both its names, whichever it came by.
        var names = [base, base + 'index.html'];
        if (names.indexOf(here) < 0)
          names.push(here);
        return Promise.all(names.map(function (name) {
          return cache.put(name, response.clone());
        }));
      });
    });
    if (module)
      puts.push(cache.put(base + 'Koerper.wasm', module));
    return Promise.all(puts);
  });
}
