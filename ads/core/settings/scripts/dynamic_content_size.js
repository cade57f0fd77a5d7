(function () {
  if (document.getElementById('GADReflowMessenger')) return;
  var messenger = document.createElement('iframe');
  messenger.id = 'GADReflowMessenger';
  messenger.style.display = 'none';
  (document.body || document.documentElement).appendChild(messenger);
  var lastHeight = -1;
  function positionedAway(element) {
    for (var e = element; e && e !== document.body; e = e.parentElement) {
      var position = window.getComputedStyle(e).position;
      if (position === 'fixed' || position === 'absolute') return true;
    }
    return false;
  }
  window.VIRA_GetContentHeight = function () {
    var body = document.body;
    if (!body) return 0;
    var bodyOffset = body.getBoundingClientRect().top + window.pageYOffset;
    var bottom = 0;
    var elements = body.getElementsByTagName('*');
    for (var i = 0; i < elements.length; i++) {
      var element = elements[i];
      if (element === messenger || positionedAway(element)) continue;
      var edge = element.getBoundingClientRect().bottom + window.pageYOffset;
      if (edge > bottom) bottom = edge;
    }
    return Math.ceil(bottom + Math.max(0, bodyOffset));
  };
  function report() {
    var height = window.VIRA_GetContentHeight();
    if (height === lastHeight) return;
    lastHeight = height;
    messenger.src = 'raru://reflow/contentSize?height=' + height;
  }
  ['load', 'transitionend', 'animationend'].forEach(function (type) {
    document.addEventListener(type, report, true);
  });
  new MutationObserver(report).observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  report();
})();
