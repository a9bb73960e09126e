// Catalogue search and filters. The page carries the first cards only (it works without scripts, and the
// plain lists of titles link every book); the whole catalogue comes from catalogue.json when the reader
// first searches, filters or asks for more, and cards are drawn a batch at a time. The next batch comes
// on "Afficher plus" rather than by itself while scrolling, so nothing below the list moves under the reader.
(function () {
  "use strict";
  var PAGE = __CARD_PAGE_SIZE__;
  var CARD_CLASSES = "card catalogue-card";
  var byId = function (id) { return document.getElementById(id); };
  var toolbar = byId("catalogue-toolbar"), q = byId("q"), out = byId("out"), count = byId("count");
  var fCollection = byId("f_collection"), fFormat = byId("f_format"), fYear = byId("f_year");
  var more = byId("more"), empty = byId("catalogue-empty"), settingsNode = byId("catalogue-settings");
  var cards = document.getElementsByClassName("catalogue-card");
  if (!toolbar || !q || !out || !count || !fCollection || !fFormat || !fYear || !more || !empty || !settingsNode ||
      !cards.length) {
    return;
  }
  var settings = JSON.parse(settingsNode.textContent);
  var noThumbnail = {};
  (settings.covers_without_thumbnails || []).forEach(function (c) { noThumbnail[c] = true; });
  var total = Number(settings.total) || cards.length;
  var records = null, loading = null, matches = null, shown = 0, timer = null;

  // Accents, case, typographic apostrophes and hyphens do not count: "ecrire" finds "Écrire",
  // "l’État" finds "l'État", "978-2-…" finds the ISBN written without hyphens.
  function fold(s) {
    return String(s || "").normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLocaleLowerCase("fr")
      .replace(/[\u2018\u2019\u02bc\u2032`´]/g, "'").replace(/[\u00a0\u202f\s]+/g, " ").trim();
  }
  var HYPHENS = /[-\u2010\u2011\u2012\u2013\u2014\u2212]/g;
  // Hyphens as spaces ("Jean-Pierre" found by "pierre") and removed ("jeanpierre", ISBNs).
  function haystack(parts) {
    var text = fold(parts.join(" "));
    return text.replace(HYPHENS, " ") + " \u0001 " + text.replace(HYPHENS, "");
  }
  function needles(text) {
    return fold(text).split(" ").map(function (w) { return w.replace(HYPHENS, ""); }).filter(Boolean);
  }

  function esc(v) {
    return String(v == null ? "" : v).replace(/[&<>"']/g, function (c) {
      return { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#x27;" }[c];
    });
  }
  function safeHref(u) { return /^(https?:|mailto:)/i.test(String(u || "").trim()) ? String(u).trim() : ""; }
  function thumb(name, width, format) { return "./covers/vignettes/" + name + "-" + width + "." + format; }

  function coverHtml(r) {
    if (!r.cover) return "";
    var name = esc(r.cover), img;
    if (noThumbnail[r.cover]) {
      img = '<img src="./covers/' + name + '" alt="" loading="lazy" decoding="async" class="cover">';
    } else {
      img = '<picture><source type="image/webp" srcset="' + thumb(name, 76, "webp") + " 1x, " + thumb(name, 152, "webp") +
        ' 2x"><img src="' + thumb(name, 76, "jpg") + '" srcset="' + thumb(name, 76, "jpg") + " 1x, " +
        thumb(name, 152, "jpg") + ' 2x" width="76" height="114" alt="" loading="lazy" decoding="async" class="cover">' +
        "</picture>";
    }
    return '<a href="#" class="cover-zoom" data-lightbox-src="./covers/' + name + '" aria-label="Agrandir la couverture">' +
      img + "</a>";
  }

  // The same card as the page's own, from a record of catalogue.json.
  function cardHtml(r) {
    var lines = [];
    if (r.subtitle) lines.push('<div class="book-subtitle">' + esc(r.subtitle) + "</div>");
    if (r.credit) lines.push('<div class="book-credit">' + esc(r.credit) + "</div>");
    if (r.year) lines.push('<div class="small">Parution : ' + esc(r.year) + "</div>");
    var badges = (r.collection ? '<span class="badge">' + esc(r.collection) + "</span>" : "") +
      (r.format ? '<span class="badge">' + esc(r.format) + "</span>" : "");
    var oa = safeHref(r.openedition_url);
    if (oa) badges += '<a class="badge badge-oa" href="' + esc(oa) + '" target="_blank" rel="noopener">Accès ouvert</a>';
    if (badges) lines.push('<div class="badges">' + badges + "</div>");
    var tail = "";
    if (settings.show_price && r.price) tail += '<div class="small">Prix : ' + esc(r.price) + "</div>";
    if (settings.show_availability && r.availability) tail += '<div class="small">' + esc(r.availability) + "</div>";
    if (r.physical) tail += '<div class="small">' + esc(r.physical) + "</div>";
    if (r.excerpt) tail += '<div class="small">' + esc(r.excerpt) + "</div>";
    if (tail) lines.push(tail);
    return '<div class="' + CARD_CLASSES + '" data-slug="' + esc(r.slug) + '">' + coverHtml(r) +
      '<div class="meta"><a href="./livres/' + esc(r.slug) + '.html"><strong>' + esc(r.title) + "</strong></a>" +
      lines.join("") + "</div></div>";
  }

  function load() {
    if (!loading) {
      loading = fetch(settings.data || "./catalogue.json").then(function (r) {
        if (!r.ok) throw new Error("catalogue.json " + r.status);
        return r.json();
      }).then(function (list) {
        records = list.map(function (r) {
          return { r: r, h: haystack([r.title, r.subtitle, r.credit, r.id13, r.collection, r.format, r.excerpt]) };
        });
      });
    }
    return loading;
  }

  function filter() {
    var words = needles(q.value), c = fCollection.value, f = fFormat.value, y = fYear.value;
    matches = [];
    for (var i = 0; i < records.length; i++) {
      var x = records[i], r = x.r;
      if ((c && r.collection !== c) || (f && r.format !== f) || (y && r.year !== y)) continue;
      var ok = true;
      for (var w = 0; w < words.length && ok; w++) ok = x.h.indexOf(words[w]) !== -1;
      if (ok) matches.push(r);
    }
  }

  // Draws cards up to `limit`, keeping those already drawn.
  function draw(limit, fresh) {
    if (fresh) {
      out.innerHTML = "";
      shown = 0;
    }
    var html = "";
    for (; shown < Math.min(limit, matches.length); shown++) html += cardHtml(matches[shown]);
    if (html) out.insertAdjacentHTML("beforeend", html);
    count.textContent = String(matches.length);
    empty.hidden = matches.length !== 0;
    more.hidden = shown >= matches.length;
  }

  function apply() {
    return load().then(function () {
      filter();
      draw(PAGE, true);
    });
  }

  function later() {
    if (timer) clearTimeout(timer);
    load();
    // 140 ms after the last change, so a word typed quickly is filtered once; the filtering itself takes a
    // few milliseconds.
    timer = setTimeout(apply, 140);
  }

  function showMore() {
    load().then(function () {
      if (!matches) {
        filter();
        shown = cards.length;  // the page's own first cards are the first matches
      }
      draw(shown + PAGE, false);
    });
  }

  try {
    q.addEventListener("input", later);
    q.addEventListener("focus", load);
    [fCollection, fFormat, fYear].forEach(function (s) { s.addEventListener("change", later); });
    more.addEventListener("click", showMore);
    more.hidden = total <= cards.length;
    count.textContent = String(total);
    toolbar.hidden = false;
  } catch (err) {
    more.hidden = true;
    empty.hidden = true;
  }
})();
