// The page's side of the web build (run before the program): the loading and "click to start"
// screen, the program's message boxes as boxes over the canvas (and the console), the end screen,
// and a small hook through which tests read the page's state and the frames drawn at chosen times.
(function () {
  var loadStarted = performance.now();
  var start = document.getElementById("start");
  var status = document.getElementById("status");
  var hint = start.querySelector(".hint");
  var reports = document.getElementById("reports");
  var page = {ready: false, started: false, ended: false, reports: [], loadSeconds: null, mainSeconds: null,
              startedAt: null};

  // The program and its data are in (and the music decoded): the program's own loading begins.
  Module.onRuntimeInitialized = function () { page.mainSeconds = (performance.now() - loadStarted) / 1000; };

  Module.print = function (text) { console.log(text); };
  Module.printErr = function (text) { console.error(text); };
  Module.setStatus = function (text) {
    if (!page.ready && !page.ended && text) status.textContent = text;
  };

  // The program has loaded everything and waits for the start gesture.
  Module.pelmoReady = function () {
    page.ready = true;
    page.loadSeconds = (performance.now() - loadStarted) / 1000;
    status.textContent = "Click to start";
    hint.textContent = "F1 or a click on the picture: full screen. The music starts with the picture.";
    start.classList.add("ready");
  };

  // Browsers let a page play sound only from a user gesture: the music's context is resumed here,
  // in the click, and the program's clock starts with it.
  start.addEventListener("click", function () {
    if (!page.ready || page.started) return;
    page.started = true;
    var audio = Module.pelmoAudio;
    if (audio && audio.context && audio.context.state !== "running") audio.context.resume();
    start.style.display = "none";
    page.startedAt = performance.now();
    Module._pelmo_web_start();
    Module.canvas.focus();
  });

  Module.pelmoEnded = function () {
    page.ended = true;
    if (!page.started) {
      start.style.display = "flex";
      status.textContent = page.reports.length ? "pelmo could not start." : "";
      hint.textContent = "";
    } else {
      start.style.display = "flex";
      status.textContent = "The end.";
      hint.textContent = "Reload the page to watch again.";
    }
    start.classList.remove("ready");
  };

  Module.pelmoReport = function (caption, text, exiting) {
    page.reports.push({caption: caption, text: text, exiting: exiting});
    var box = document.createElement("div");
    box.className = "report";
    var head = document.createElement("div");
    head.className = "caption";
    head.textContent = caption;
    var body = document.createElement("div");
    body.className = "text";
    body.textContent = text;
    var ok = document.createElement("button");
    ok.textContent = "OK";
    ok.addEventListener("click", function () { box.remove(); });
    box.append(head, body, ok);
    reports.append(box);
  };

  // The test hook.
  function base64(bytes) {
    var text = "";
    for (var i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  Module.pelmoTest = {
    state: function () {
      var audio = Module.pelmoAudio || {};
      var streams = [];
      for (var handle in audio.streams || {}) {
        var stream = audio.streams[handle];
        streams.push({playing: stream.playing, seconds: stream.source && audio.context ?
                      audio.context.currentTime - stream.startedAt : 0, length: stream.buffer.duration});
      }
      return {
        ready: page.ready, started: page.started, ended: page.ended, reports: page.reports,
        loadSeconds: page.loadSeconds, mainSeconds: page.mainSeconds, decodeSeconds: audio.decodeSeconds || null,
        sinceStart: page.startedAt === null ? null : (performance.now() - page.startedAt) / 1000,
        frames: Module.calledRun ? Module._pelmo_web_frames_presented() : 0,
        time: Module.calledRun ? Module._pelmo_web_time() : -1,
        memoryBytes: Module.calledRun ? HEAPU8.length : 0,
        audioState: audio.context ? audio.context.state : null,
        audioTime: audio.context ? audio.context.currentTime : null,
        streams: streams
      };
    },
    // Draws the frame at `seconds` and returns its pixels as base64 B, G, R, A bytes, top row first.
    frame: function (seconds) {
      var pointer = Module._pelmo_web_test_frame(seconds);
      if (!pointer) return null;
      var width = Module.canvas.width, height = Module.canvas.height;
      return {width: width, height: height, bgra: base64(HEAPU8.subarray(pointer, pointer + width * height * 4))};
    }
  };
})();
