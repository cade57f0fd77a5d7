(function () {
  var installedWidth = window.innerWidth;
  var installedHeight = window.innerHeight;
  var redispatching = false;
  var timers = {};
  function redispatch(type) {
    redispatching = true;
    try {
      window.dispatchEvent(new Event(type));
    } finally {
      redispatching = false;
    }
  }
  // The reported size often lags the event: wait until it really changes, then tell the page again.
  function watch(type) {
    if (redispatching) return;
    if (timers[type]) clearInterval(timers[type]);
    var width = window.innerWidth;
    var height = window.innerHeight;
    var polls = 0;
    timers[type] = setInterval(function () {
      polls += 1;
      if (window.innerWidth !== width || window.innerHeight !== height) {
        clearInterval(timers[type]);
        timers[type] = null;
        redispatch(type);
      } else if (polls >= 10) {
        clearInterval(timers[type]);
        timers[type] = null;
      }
    }, 50);
  }
  window.addEventListener('resize', function () { watch('resize'); });
  window.addEventListener('orientationchange', function () { watch('orientationchange'); });
  setTimeout(function () {
    if (window.innerWidth !== installedWidth || window.innerHeight !== installedHeight) redispatch('resize');
  }, 50);
})();
