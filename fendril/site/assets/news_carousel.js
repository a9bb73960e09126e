// News carousel of the home page, fed by actualites.json at the site root.
(function () {
  "use strict";
  var bar = document.getElementById("newsbar");
  if (!bar || !window.fetch) return;
  // Keeps the bar's room from the first paint, so the page does not jump when the feed arrives.
  bar.className = "newsbar-pending";
  function none() { bar.className = ""; }

  function esc(v) {
    return String(v == null ? "" : v).replace(/[&<>"']/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#x27;" }[c];
    });
  }

  // The first slide is on screen at once; the others load when the carousel reaches them.
  function slide(item, i) {
    var img = item.image
      ? '<img class="news-img" src="./' + esc(item.image) + '" alt=""' +
        (i === 0 ? ' fetchpriority="high"' : ' loading="lazy"') + ' decoding="async">'
      : '<div class="news-img"></div>';
    return '<div class="news-item"><a class="news-link" href="./actualites.html#actu-' + esc(item.id) + '">' +
      img + '<div class="news-meta"><div class="t">' + esc(item.title) + "</div>" +
      (item.date ? '<div class="d">' + esc(item.date) + "</div>" : "") +
      (item.excerpt ? '<div class="d">' + esc(item.excerpt) + "</div>" : "") +
      "</div></a></div>";
  }

  function start(items) {
    bar.className = "newsbar";
    bar.innerHTML = '<div class="wrap">' +
      '<div class="newsbar-title"><strong>Actualités</strong> <a href="./actualites.html">Tout voir</a></div>' +
      '<div class="news-carousel">' +
      '<div class="news-track" id="newsTrack">' + items.map(slide).join("") + "</div>" +
      '<button type="button" class="news-btn news-prev" id="newsPrev" title="Précédent" aria-label="Précédent">‹</button>' +
      '<button type="button" class="news-btn news-next" id="newsNext" title="Suivant" aria-label="Suivant">›</button>' +
      '<button type="button" class="news-btn news-pause" id="newsPause" aria-pressed="false"></button>' +
      "</div></div>";
    var track = document.getElementById("newsTrack");
    var count = items.length, timer = null, resumeTimer = null;
    var pauseButton = document.getElementById("newsPause");
    var carousel = track.parentNode;
    // Nothing moves by itself for a reader who asked for less motion, or who stopped it; hovering or
    // focusing the carousel holds it while the reader reads (WCAG 2.2.2).
    var reduced = window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    var stopped = reduced, held = false;

    function width() { return track.clientWidth || 1; }
    function current() { return Math.round(track.scrollLeft / width()); }
    function go(i, smooth) {
      var n = ((i % count) + count) % count;
      track.scrollTo({ left: n * width(), behavior: smooth && !reduced ? "smooth" : "auto" });
    }
    function halt() {
      if (timer) { clearInterval(timer); timer = null; }
    }
    function auto() {
      halt();
      if (stopped || held || count < 2) return;
      timer = setInterval(function () { go(current() + 1, true); }, 5500);
    }
    function pause() {
      halt();
      if (resumeTimer) clearTimeout(resumeTimer);
      resumeTimer = setTimeout(auto, 5000);
    }
    function label() {
      var text = stopped ? "Reprendre le défilement des actualités" : "Mettre en pause le défilement des actualités";
      pauseButton.textContent = stopped ? "▶" : "⏸";
      pauseButton.title = text;
      pauseButton.setAttribute("aria-label", text);
      pauseButton.setAttribute("aria-pressed", stopped ? "true" : "false");
    }

    document.getElementById("newsPrev").addEventListener("click", function () { pause(); go(current() - 1, true); });
    document.getElementById("newsNext").addEventListener("click", function () { pause(); go(current() + 1, true); });
    pauseButton.addEventListener("click", function () {
      stopped = !stopped;
      label();
      if (stopped) halt(); else auto();
    });
    ["pointerdown", "wheel", "touchstart"].forEach(function (type) {
      track.addEventListener(type, pause, { passive: true });
    });
    carousel.addEventListener("mouseenter", function () { held = true; halt(); });
    carousel.addEventListener("mouseleave", function () { held = false; auto(); });
    carousel.addEventListener("focusin", function () { held = true; halt(); });
    carousel.addEventListener("focusout", function (e) {
      if (!carousel.contains(e.relatedTarget)) { held = false; auto(); }
    });
    window.addEventListener("resize", function () { go(current(), false); });
    label();
    go(0, false);
    auto();
  }

  fetch("./actualites.json", { cache: "no-cache" })
    .then(function (r) { if (!r.ok) throw new Error(String(r.status)); return r.json(); })
    .then(function (data) {
      if (Array.isArray(data) && data.length) start(data.slice(0, 8));
      else none();
    })
    .catch(none);
})();
