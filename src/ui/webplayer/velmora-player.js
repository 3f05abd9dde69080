// Velmora's side of the card player, loaded before ruffle.js: the player's settings, and a report
// of what each player element does, which the program reads from the page's console as
// "velmora-player:ID:playing:FRAMERATE,FRAMES" or "velmora-player:ID:failed:TEXT" (and for a page's <audio>,
// "velmora-player:page:music" or "velmora-player:page:musicfailed:CODE:TEXT").
"use strict";

// The page is served under the program's own scheme, which this web engine's fetch() does not
// take: the page's own files (Ruffle's .wasm, the movie) come through a request of the same
// origin instead. Any other address goes to fetch() as it is, and the program refuses it.
(function () {
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    let url;
    try {
      url = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
    } catch (e) {
      return nativeFetch(input, init);
    }
    if (url.origin !== window.location.origin) return nativeFetch(input, init);
    return new Promise(function (resolve, reject) {
      const request = new XMLHttpRequest();
      request.open("GET", url.href);
      request.responseType = "arraybuffer";
      request.onload = function () {
        const type = request.getResponseHeader("Content-Type") || "application/octet-stream";
        const response = new Response(request.response, {
          status: request.status || 200,
          headers: { "Content-Type": type },
        });
        // The player takes a movie's own address from its response.
        Object.defineProperty(response, "url", { value: url.href });
        resolve(response);
      };
      request.onerror = function () {
        reject(new TypeError("Failed to fetch " + url.href));
      };
      request.send();
    });
  };
})();

window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = {
  autoplay: "on",
  unmuteOverlay: "hidden",
  splashScreen: false,
  letterbox: "on",
  // A card may not reach the page, open windows or leave for another address.
  allowScriptAccess: false,
  openUrlMode: "deny",
  allowNetworking: "internal",
  warnOnUnsupportedContent: false,
  showSwfDownload: false,
  contextMenu: "rightClickOnly",
};

(function () {
  function report(id, what, detail) {
    console.log("velmora-player:" + id + ":" + what + (detail ? ":" + detail : ""));
  }

  // The words of the player's error panel, or null while it shows none.
  function panicText(player) {
    const panic = player.shadowRoot && player.shadowRoot.querySelector("#panic");
    if (!panic) return null;
    const parts = ["#panic-title", "#panic-body"].map(function (selector) {
      const part = panic.querySelector(selector);
      return part ? part.textContent : "";
    });
    return parts.join(" ").replace(/\s+/g, " ").trim().slice(0, 300) || "error";
  }

  // Watches a player element until its movie shows a frame or the player gives up.
  window.velmoraWatch = function (player, id) {
    if (player.velmoraWatched) return;
    player.velmoraWatched = true;
    const timer = setInterval(function () {
      const panic = panicText(player);
      if (panic !== null) {
        clearInterval(timer);
        report(id, "failed", panic);
        return;
      }
      let api = null;
      try {
        api = player.ruffle();
      } catch (e) {
        return;
      }
      if (api.readyState === 2 && api.isPlaying) {
        clearInterval(timer);
        // The movie's frame rate and number of frames come with the report.
        const movie = api.metadata;
        const length = movie ? movie.frameRate + "," + movie.numFrames : "";
        // Two animation frames on, the first frame has been painted.
        requestAnimationFrame(function () {
          requestAnimationFrame(function () {
            report(id, "playing", length);
          });
        });
      }
    }, 40);
  };

  // In a card page: every player the polyfill puts in place of an <object> or <embed>.
  function watchPage() {
    document.querySelectorAll("ruffle-object, ruffle-embed").forEach(function (player) {
      window.velmoraWatch(player, "page");
    });
  }
  new MutationObserver(watchPage).observe(document.documentElement, {
    childList: true,
    subtree: true,
  });

  // The preview's music: said once it plays, or once it cannot.
  window.addEventListener("DOMContentLoaded", function () {
    document.querySelectorAll("audio").forEach(function (audio) {
      const timer = setInterval(function () {
        if (audio.error) {
          clearInterval(timer);
          report("page", "musicfailed", audio.error.code + ":" + (audio.error.message || ""));
        } else if (!audio.paused && audio.currentTime > 0) {
          clearInterval(timer);
          report("page", "music");
        }
      }, 100);
    });
  });
})();
