(function () {
  var target = '@MRAID_URL@';
  var mutations = 0;
  function findScript() {
    var scripts = document.getElementsByTagName('script');
    for (var i = 0; i < scripts.length; i++) {
      // The resolved address, so that a plain src="mraid.js" counts as well.
      var src = scripts[i].src || '';
      if (src === target || scripts[i].getAttribute('src') === target) return { element: scripts[i], loading: true };
      if (src.slice(-9) === '/mraid.js') return { element: scripts[i], loading: false };
    }
    return null;
  }
  // Returns true once there is nothing left to watch for.
  function redirect(inPlace) {
    var found = findScript();
    if (!found) return false;
    if (found.loading) return true;
    var old = found.element;
    if (inPlace) {
      old.setAttribute('src', target);
      return true;
    }
    var fresh = document.createElement('script');
    fresh.onload = old.onload;
    fresh.onerror = old.onerror;
    fresh.async = old.async;
    fresh.setAttribute('src', target);
    old.parentNode.replaceChild(fresh, old);
    return true;
  }
  if (redirect(true)) return;
  var observer = new MutationObserver(function () {
    mutations += 1;
    if (redirect(mutations === 1)) observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });
})();
