(function () {
  var content = 'width=device-width,initial-scale=1.0,minimum-scale=0.25,maximum-scale=5.0,user-scalable=yes';
  var meta = document.querySelector('meta[name="viewport"]');
  if (!meta) {
    meta = document.createElement('meta');
    meta.setAttribute('name', 'viewport');
    var head = document.head || document.getElementsByTagName('head')[0];
    if (!head) {
      head = document.createElement('head');
      document.documentElement.insertBefore(head, document.documentElement.firstChild);
    }
    head.appendChild(meta);
  }
  meta.setAttribute('content', content);
})();
