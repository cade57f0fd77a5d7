(function () {
  window.ruzSdk = window.ruzSdk || {};
  window.ruzSdk.as = JSON.parse(atob('@PAW_APP_LEVEL_SIGNALS_BASE_64@'));
})();
