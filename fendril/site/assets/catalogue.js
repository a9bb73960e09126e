// Catalogue search and filters: every card is in the HTML; this only hides and shows them.
(function () {
  "use strict";
  var PAGE = __CARD_PAGE_SIZE__;
  var byId = function (id) { return document.getElementById(id); };
  var toolbar = byId("catalogue-toolbar"), q = byId("q"), out = byId("out"), count = byId("count");
  var fCollection = byId("f_collection"), fFormat = byId("f_format"), fYear = byId("f_year");
  var more = byId("more"), empty = byId("catalogue-empty");
  var cards = Array.prototype.slice.call(document.getElementsByClassName("catalogue-card"));
  if (!toolbar || !q || !out || !count || !fCollection || !fFormat || !fYear || !more || !empty || !cards.length) {
    return;
  }
  var limit = PAGE, timer = null;

  function norm(s) { return String(s || "").toLocaleLowerCase("fr").trim(); }

  function matches(card, needle) {
    if (fCollection.value && card.getAttribute("data-collection") !== fCollection.value) return false;
    if (fFormat.value && card.getAttribute("data-format") !== fFormat.value) return false;
    if (fYear.value && card.getAttribute("data-year") !== fYear.value) return false;
    return !needle || norm(card.getAttribute("data-search")).indexOf(needle) !== -1;
  }

  function apply() {
    var needle = norm(q.value), shown = 0;
    for (var i = 0; i < cards.length; i++) {
      var ok = matches(cards[i], needle);
      if (ok) shown++;
      cards[i].hidden = !(ok && shown <= limit);
    }
    count.textContent = String(shown);
    empty.hidden = shown !== 0;
    more.hidden = shown <= limit;
  }

  function later() {
    limit = PAGE;
    if (timer) clearTimeout(timer);
    timer = setTimeout(apply, 140);
  }

  try {
    q.addEventListener("input", later);
    [fCollection, fFormat, fYear].forEach(function (s) { s.addEventListener("change", later); });
    more.addEventListener("click", function () { limit += PAGE; apply(); });
    apply();
    toolbar.hidden = false;
  } catch (err) {
    cards.forEach(function (c) { c.hidden = false; });
    more.hidden = true;
    empty.hidden = true;
  }
})();
