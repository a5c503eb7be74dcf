// The audio library's page side (run before the program): each file the page names in
// Module.pelmoMusicFiles is fetched from beside the page and decoded by the browser, in parallel
// with the download of the program. The program starts once all are in: the file's bytes in its
// file system at the same path (what BASS_StreamCreateFile opens) and the decoded samples in
// Module.pelmoAudio.decoded (what it plays). A file that cannot be fetched is left out of the
// file system; one the browser cannot decode gets no samples.
Module.pelmoAudio = Module.pelmoAudio || {decoded: {}};
(function () {
  var files = Module.pelmoMusicFiles || [];
  var fetched = {};
  var decodeRate = 44100;
  function decode(bytes) {
    var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
    if (!Offline) return Promise.reject(new Error("no Web Audio"));
    return new Offline(2, 1, decodeRate).decodeAudioData(bytes);
  }
  var started = performance.now();
  var all = Promise.all(files.map(function (path) {
    return fetch(path).then(function (response) {
      if (!response.ok) throw new Error(path + ": HTTP " + response.status);
      return response.arrayBuffer();
    }).then(function (bytes) {
      fetched[path] = new Uint8Array(bytes.slice(0));
      return decode(bytes).then(function (buffer) {
        Module.pelmoAudio.decoded[path] = buffer;
      }, function (error) {
        console.warn(path + ": the browser cannot decode it (" + error + ")");
      });
    }).catch(function (error) {
      console.warn("Could not fetch " + error.message);
    });
  }));
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency("pelmo-music");
    all.then(function () {
      for (var path in fetched) {
        var slash = path.lastIndexOf("/");
        if (slash > 0) FS.mkdirTree(path.substring(0, slash));
        FS.writeFile(path, fetched[path]);
      }
      Module.pelmoAudio.decodeSeconds = (performance.now() - started) / 1000;
      removeRunDependency("pelmo-music");
    });
  });
})();
