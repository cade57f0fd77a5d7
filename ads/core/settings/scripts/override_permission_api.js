(function () {
  var nothing = function () {};
  window.alert = nothing;
  window.prompt = nothing;
  window.confirm = nothing;
  if (navigator.geolocation) {
    navigator.geolocation.getCurrentPosition = nothing;
    navigator.geolocation.watchPosition = nothing;
    navigator.geolocation.clearWatch = nothing;
  }
  if (navigator.mediaDevices) {
    navigator.mediaDevices.getUserMedia = nothing;
    navigator.mediaDevices.getDisplayMedia = nothing;
  }
})();
